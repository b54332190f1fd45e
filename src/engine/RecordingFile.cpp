/*
 * Records microphone audio into a new CAF file of 32-bit float frames. create makes the file
 * exclusively under a fresh UUID name and opens libsndfile on it through virtual I/O callbacks
 * that reach the descriptor by its address. write appends whole buffers whose format must match
 * the file's. The destructor closes libsndfile, which finishes the header through the same
 * descriptor, and only then does the ExclusiveFile member close it.
 */
#include "engine/RecordingFile.h"

#include "engine/LeftoverFiles.h"

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// libsndfile reaches the file only through these, so the descriptor is never closed by
// it, on success or failure: it stays ours and is closed exactly once.
int fdOf(void* userData) {
    return *static_cast<int*>(userData);
}

// Each callback makes a system call on the raw descriptor, so seek, tell and length are the
// descriptor's own offset and size.
SF_VIRTUAL_IO descriptorIO() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t {
        struct stat st {};
        return ::fstat(fdOf(user), &st) == 0 ? st.st_size : -1;
    };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        return ::lseek(fdOf(user), offset, whence);
    };
    io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
        return ::read(fdOf(user), ptr, static_cast<size_t>(count));
    };
    io.write = [](const void* ptr, sf_count_t count, void* user) -> sf_count_t {
        // Loops until every byte is out, retrying writes interrupted by a signal. On an error or a
        // zero-byte write it returns the count so far, so libsndfile sees a short write and errno
        // still holds the system's reason for write() to report.
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t n = ::write(fdOf(user), static_cast<const char*>(ptr) + done,
                                      static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    };
    io.tell = [](void* user) -> sf_count_t { return ::lseek(fdOf(user), 0, SEEK_CUR); };
    return io;
}

QString describe(const AudioFormat& format) {
    return QStringLiteral("%1 channel(s) at %2 Hz").arg(format.channelCount).arg(format.sampleRate);
}

} // namespace

std::unique_ptr<RecordingFile> RecordingFile::create(const QString& directory,
                                                     const AudioFormat& format, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<RecordingFile> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (directory.isEmpty())
        return fail(QStringLiteral("No private temporary folder is available."));
    // libsndfile takes the rate as an int, so a rate above INT32_MAX is refused before the cast
    // below. The rate is rounded, so 44100.4 Hz is stored as 44100.
    if (!format.isUsable() || format.sampleRate > INT32_MAX)
        return fail(QStringLiteral("Unsupported recording format: %1.").arg(describe(format)));

    const QString name = QLatin1String(kLocalAudioPrefix) +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".caf");
    const QString path = directory + QLatin1Char('/') + name;
    auto exclusive = std::make_unique<ExclusiveFile>(path);
    if (!exclusive->isOpen())
        return fail(QStringLiteral("Cannot create %1: %2.").arg(path, exclusive->error()));

    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(format.sampleRate));
    info.channels = format.channelCount;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    std::unique_ptr<RecordingFile> file(new RecordingFile(std::move(exclusive), path, format));
    SF_VIRTUAL_IO io = descriptorIO();
    // The user data is the address of fd_ inside the heap-allocated object, which does not move
    // while the handle lives.
    file->handle_ = sf_open_virtual(&io, SFM_WRITE, &info, &file->fd_);
    if (!file->handle_) {
        // With a null handle, sf_strerror reports the last failed open, so it is read before
        // anything else can replace it.
        const QString why = QString::fromUtf8(sf_strerror(nullptr));
        file.reset(); // closes the descriptor
        // The file is removed after the descriptor is closed, so a failed open leaves no empty
        // file behind.
        QFile::remove(path);
        return fail(QStringLiteral("Cannot open %1 for writing: %2.").arg(path, why));
    }
    return file;
}

RecordingFile::RecordingFile(std::unique_ptr<ExclusiveFile> file, QString path, AudioFormat format)
    : file_(std::move(file))
    , fd_(file_->fd())
    , path_(std::move(path))
    , format_(format) {}

RecordingFile::~RecordingFile() {
    if (handle_)
        sf_close(handle_); // finalizes the header through our descriptor; file_ then closes it
}

bool RecordingFile::write(const AudioBuffer& buffer, QString* error) {
    // The sample rate must match exactly, so a 48000 Hz buffer is refused by a 44100 Hz file.
    if (buffer.format.channelCount != format_.channelCount ||
        buffer.format.sampleRate != format_.sampleRate) {
        if (error)
            *error = QStringLiteral("The buffer's format (%1) does not match the recording's (%2).")
                         .arg(describe(buffer.format), describe(format_));
        return false;
    }
    const sf_count_t frames = buffer.frameCount();
    if (frames == 0)
        return true;
    // errno is cleared first so that a value left by an earlier call is not taken as this write's
    // reason.
    errno = 0;
    const sf_count_t written = sf_writef_float(handle_, buffer.samples.data(), frames);
    if (written != frames) {
        // A short write of the file itself (a full disk) is no error of libsndfile's own:
        // the system's reason is the one to give.
        const int why = errno;
        QString reason = why != 0 ? QString::fromLocal8Bit(std::strerror(why))
                                  : QString::fromUtf8(sf_strerror(handle_));
        // The message below adds its own period, so "No space left on device." loses its trailing
        // one and the message does not end in two.
        while (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        if (error)
            *error = QStringLiteral("Writing %1 frames to %2 failed: %3.")
                         .arg(frames)
                         .arg(path_, reason);
        return false;
    }
    return true;
}

} // namespace quorvane
