// Any bytes as the audio file `quorvane transcribe` reads: the header check, then the
// conversion to 16 kHz mono 16-bit WAV. Either step may refuse the file with its message;
// whatever it writes must be that WAV, and the input file must stay as it was.
#include "FuzzFiles.h"
#include "engine/AudioConverter.h"
#include "engine/TranscriptionError.h"

#include <QFile>
#include <sndfile.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace quorvane;

namespace {

void checkConverted(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0)
        fuzz::fail("cannot rewind the converted audio");
    SF_INFO info{};
    SNDFILE* converted = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!converted)
        fuzz::fail("the converted audio is no sound file", sf_strerror(nullptr));
    const bool right = info.samplerate == AudioConverter::outputSampleRate && info.channels == 1 &&
                       info.format == (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    sf_close(converted);
    if (!right)
        fuzz::fail("the converted audio is not 16 kHz mono 16-bit WAV");
}

enum class Stage { refusedByCheck, refusedByConversion, converted };

// The container and encoding libsndfile takes the file for, and where the conversion ended.
void markOutcome(const QString& path, Stage stage) {
    SF_INFO info{};
    const QByteArray name = QFile::encodeName(path);
    if (SNDFILE* file = sf_open(name.constData(), SFM_READ, &info))
        sf_close(file);
    const auto container = std::size_t((info.format & SF_FORMAT_TYPEMASK) >> 16);
    const auto encoding = std::size_t(info.format & SF_FORMAT_SUBMASK);
    fuzz::markOutcome((container % 64) * 3 + std::size_t(stage));
    fuzz::markOutcome(192 + (encoding % 128) * 2 + (stage == Stage::converted ? 1 : 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString path = fuzz::writeScratchFile(input);
    const int out = ::memfd_create("converted", MFD_CLOEXEC);
    if (out < 0)
        fuzz::fail("memfd_create");
    Stage stage = Stage::refusedByCheck;
    try {
        AudioConverter::checkSource(path, QStringLiteral("input"));
        stage = Stage::refusedByConversion;
        AudioConverter::convert(path, out);
        stage = Stage::converted;
    } catch (const TranscriptionError& error) {
        if (error.localizedDescription().isEmpty())
            fuzz::fail("a refusal without a message");
    }
    if (stage == Stage::converted)
        checkConverted(out);
    ::close(out);
    if (fuzz::readWholeFile(path) != input)
        fuzz::fail("the source file changed");
    markOutcome(path, stage);
    QFile::remove(path);
    return 0;
}
