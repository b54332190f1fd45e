#include "downloads/GrowingFileDigest.h"

#include "platform/Sha256File.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

constexpr qint64 kChunk = 1024 * 1024;
constexpr qint64 kWriteBackEvery = 16 * kChunk;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

GrowingFileDigest::GrowingFileDigest(int fd, Done done)
    : fd_(fd)
    , done_(std::move(done))
    , thread_([this] { run(); }) {}

GrowingFileDigest::~GrowingFileDigest() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void GrowingFileDigest::advance(qint64 bytes) {
    {
        std::lock_guard lock(mutex_);
        if (bytes <= written_)
            return;
        written_ = bytes;
    }
    wake_.notify_all();
}

void GrowingFileDigest::finish(qint64 size) {
    {
        std::lock_guard lock(mutex_);
        finalSize_ = size;
    }
    wake_.notify_all();
}

void GrowingFileDigest::run() {
    Sha256Stream hash;
    std::vector<char> buffer(kChunk);
    qint64 offset = 0;
    qint64 writeBackFrom = 0;
    qint64 stalledAt = -1; // the mark at which the file had fewer bytes than announced
    auto fail = [this](const QString& why) {
        if (done_)
            done_(std::nullopt, why);
    };
    for (;;) {
        qint64 limit = 0;
        bool complete = false;
        {
            std::unique_lock lock(mutex_);
            // A whole chunk is worth a read while the file grows; at the end, whatever is left.
            wake_.wait(lock, [&] {
                return stop_ || finalSize_ >= 0 ||
                       (written_ - offset >= kChunk && written_ > stalledAt);
            });
            if (stop_)
                return;
            complete = finalSize_ >= 0;
            limit = complete ? finalSize_ : written_;
        }
        while (offset < limit) {
            const qint64 want = std::min(kChunk, limit - offset);
            if (!complete && want < kChunk)
                break;
            const ssize_t got = ::pread(fd_, buffer.data(), size_t(want), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(systemError(errno));
            if (got == 0) {
                if (complete)
                    return fail(QStringLiteral("The file ended early."));
                stalledAt = limit; // the writer's mark ran ahead of the file: wait for more
                break;
            }
            hash.update(buffer.data(), size_t(got));
            offset += got;
            if (offset - writeBackFrom >= kWriteBackEvery) {
                // Starts the disk write now, without waiting, so the final flush is shorter.
                ::sync_file_range(fd_, writeBackFrom, offset - writeBackFrom,
                                  SYNC_FILE_RANGE_WRITE);
                writeBackFrom = offset;
            }
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
        }
        if (complete && offset >= limit)
            break;
    }
    // A power loss after the rename must not leave a short file under the model's name.
    if (::fsync(fd_) != 0)
        return fail(systemError(errno));
    const std::optional<QString> digest = hash.finishHex();
    if (!digest)
        return fail(QStringLiteral("SHA-256 failed"));
    if (done_)
        done_(digest, QString());
}

} // namespace quorvane
