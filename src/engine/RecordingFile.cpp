#include "engine/RecordingFile.h"

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

namespace quorvane {
namespace {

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
    if (!format.isUsable() || format.sampleRate > INT32_MAX)
        return fail(QStringLiteral("Unsupported recording format: %1.").arg(describe(format)));

    const QString name = QStringLiteral("quorvane_local_") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".caf");
    const QString path = directory + QLatin1Char('/') + name;
    const QByteArray encoded = QFile::encodeName(path);
    const int fd =
        ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(QStringLiteral("Cannot create %1: %2.")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(format.sampleRate));
    info.channels = format.channelCount;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    // libsndfile owns the descriptor from here on (closed with the handle).
    SNDFILE* handle = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!handle) {
        const QString why = QString::fromUtf8(sf_strerror(nullptr));
        ::close(fd);
        ::unlink(encoded.constData());
        return fail(QStringLiteral("Cannot open %1 for writing: %2.").arg(path, why));
    }
    return std::unique_ptr<RecordingFile>(new RecordingFile(handle, path, format));
}

RecordingFile::RecordingFile(sf_private_tag* handle, QString path, AudioFormat format)
    : handle_(handle)
    , path_(std::move(path))
    , format_(format) {}

RecordingFile::~RecordingFile() {
    sf_close(handle_);
}

bool RecordingFile::write(const AudioBuffer& buffer, QString* error) {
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
    const sf_count_t written = sf_writef_float(handle_, buffer.samples.data(), frames);
    if (written != frames) {
        if (error)
            *error = QStringLiteral("Writing %1 frames to %2 failed: %3.")
                         .arg(frames)
                         .arg(path_, QString::fromUtf8(sf_strerror(handle_)));
        return false;
    }
    return true;
}

} // namespace quorvane
