#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvane {

// The SHA-256 of a file that is still being written, made on a thread of its own: it reads
// the file back in 1 MiB chunks below the mark the writer has reached (so the digest is of
// the bytes on disk, not of what the network said), and asks the system to start writing
// those chunks to the disk. Once the writer is done, it hashes the rest, flushes the file to
// the disk, and reports once. The file descriptor must stay open while the object lives.
class GrowingFileDigest {
public:
    // digest absent: a read or the flush failed, with the system's reason in error.
    using Done = std::function<void(const std::optional<QString>& digest, const QString& error)>;

    // Starts the thread; done runs on it, once, unless the object is destroyed first.
    GrowingFileDigest(int fd, Done done);
    // Stops the thread (within one chunk) and waits for it; done is then not called.
    ~GrowingFileDigest();
    GrowingFileDigest(const GrowingFileDigest&) = delete;
    GrowingFileDigest& operator=(const GrowingFileDigest&) = delete;

    // The file now holds at least `bytes` bytes. Any thread.
    void advance(qint64 bytes);
    // The file is complete at `size` bytes; the digest is finished and reported.
    void finish(qint64 size);

private:
    void run();

    const int fd_;
    const Done done_;
    std::mutex mutex_;
    std::condition_variable wake_;
    qint64 written_ = 0;
    qint64 finalSize_ = -1;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace quorvane
