/*
 * Wraps one exclusively created file descriptor, and compares an open descriptor with a path by
 * device and inode.
 */
#include "platform/ExclusiveFile.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane {

ExclusiveFile::ExclusiveFile(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    // Retries only when a signal interrupted open(); errno is read for error_ right after the last
    // try.
    do {
        fd_ = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        error_ = QString::fromLocal8Bit(std::strerror(errno));
}

ExclusiveFile::~ExclusiveFile() {
    close();
}

void ExclusiveFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool isStillNamed(int fd, const QByteArray& path) {
    struct stat byFd {
    }, byName{};
    // lstat does not follow a final symbolic link, so a link now standing at the name counts as a
    // different file.
    return ::fstat(fd, &byFd) == 0 && ::lstat(path.constData(), &byName) == 0 &&
           byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

} // namespace quorvane
