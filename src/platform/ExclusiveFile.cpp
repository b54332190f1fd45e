#include "platform/ExclusiveFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane {

ExclusiveFile::ExclusiveFile(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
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

} // namespace quorvane
