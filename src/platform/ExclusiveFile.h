#pragma once

#include <QByteArray>
#include <QString>

namespace quorvane {

// A new private file: created with O_CREAT | O_EXCL (so never through an existing name or
// symbolic link) and mode 0600. The descriptor closes with the object; the file stays.
class ExclusiveFile {
public:
    // Creates path; on failure isOpen() is false and error() holds the system's reason.
    explicit ExclusiveFile(const QString& path);
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // The open descriptor (read and write), or -1.
    int fd() const { return fd_; }
    // Why the file could not be created, e.g. "File exists"; empty after success.
    const QString& error() const { return error_; }
    // Closes the descriptor now; later calls do nothing.
    void close();

private:
    int fd_ = -1;
    QString error_;
};

// True while the open descriptor fd is still the file named path (another process may have
// removed or replaced the name since it was opened); false when either cannot be read.
bool isStillNamed(int fd, const QByteArray& path);

} // namespace quorvane
