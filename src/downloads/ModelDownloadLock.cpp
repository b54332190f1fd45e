/*
 * Takes the per-model lock file in three steps: create or open it, flock it, then check that the
 * locked descriptor still has the name. It retries up to ten times when a holder or a sweep
 * removes the file between those steps. The outcome is left in state_ and error_.
 */
#include "downloads/ModelDownloadLock.h"

#include "downloads/PartialDownloadFile.h"
#include "platform/ExclusiveFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

constexpr int kAttempts = 10;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString ModelDownloadLock::fileName(const QString& modelName) {
    return QLatin1String(PartialDownloadFile::namePrefix) + modelName + QStringLiteral(".lock");
}

ModelDownloadLock::ModelDownloadLock(const QString& folder, const QString& modelName)
    : path_(folder + QLatin1Char('/') + fileName(modelName)) {
    const QByteArray path = QFile::encodeName(path_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        bool created = true;
        // O_EXCL tells whether this call made the file, which decides below whether a busy lock
        // means a passing sweep or another download; O_NOFOLLOW makes a link in the name's place
        // fail to open.
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT)
                continue; // removed by its holder just now
        }
        if (fd < 0) {
            error_ = QStringLiteral("Cannot create %1: %2").arg(path_, systemError(errno));
            return;
        }
        fd_.reset(fd);
        // Non-blocking, so a lock held elsewhere gives EWOULDBLOCK at once instead of waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            if (why == EWOULDBLOCK && created) {
                fd_.reset(); // a leftover sweep holds it for a moment and removes it
                continue;
            }
            if (created)
                ::unlink(path.constData()); // a file system without locks keeps nothing of ours
            fd_.reset();
            if (why == EWOULDBLOCK) {
                state_ = State::busy;
                return;
            }
            error_ = QStringLiteral("Cannot lock %1: %2").arg(path_, systemError(why));
            return;
        }
        // The holder may unlink the file after this open but before the lock; a lock on an
        // unlinked file excludes nobody, so only a file still under the path counts.
        if (isStillNamed(fd, path)) {
            state_ = State::held;
            return;
        }
        fd_.reset(); // a name nobody will look at again: take the new one
    }
    // Reached only when all ten attempts met a vanished or replaced file; state_ stays failed.
    error_ = QStringLiteral("Cannot lock %1: it keeps changing").arg(path_);
}

ModelDownloadLock::~ModelDownloadLock() {
    // The body runs before fd_ is destroyed, so the file is unlinked while the lock is still held.
    if (state_ == State::held)
        ::unlink(QFile::encodeName(path_).constData()); // while still held
}

} // namespace quorvane
