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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString path = fuzz::writeScratchFile(input);
    const int out = ::memfd_create("converted", MFD_CLOEXEC);
    if (out < 0)
        fuzz::fail("memfd_create");
    bool converted = false;
    try {
        AudioConverter::checkSource(path, QStringLiteral("input"));
        AudioConverter::convert(path, out);
        converted = true;
    } catch (const TranscriptionError& error) {
        if (error.localizedDescription().isEmpty())
            fuzz::fail("a refusal without a message");
    }
    if (converted)
        checkConverted(out);
    ::close(out);
    if (fuzz::readWholeFile(path) != input)
        fuzz::fail("the source file changed");
    QFile::remove(path);
    return 0;
}
