#pragma once

#include <QByteArray>
#include <cerrno>
#include <unistd.h>

namespace quorvane {

// Writes all of data to fd, again after a signal or a short write; false with errno set when
// it cannot (EIO when the file takes no more bytes and says no reason).
inline bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace quorvane
