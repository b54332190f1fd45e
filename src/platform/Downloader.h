#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace quorvane {

// How a transfer ended.
struct DownloadOutcome {
    enum class Kind {
        finished, // the whole body was written, whatever the HTTP status said
        tooLong,  // more bytes arrived than allowed; the transfer was stopped there
        failed,   // the connection, the server or the file failed; `error` says why
    };
    Kind kind = Kind::failed;
    QString error; // e.g. "Connection refused"; empty unless failed
};

// One transfer in progress. Destroying it cancels the transfer; no callback runs afterwards.
class DownloadTransfer {
public:
    virtual ~DownloadTransfer() = default;
};

// Fetches files over HTTP(S) into files the caller opened.
class Downloader {
public:
    struct Callbacks {
        // Bytes written so far and the announced length (-1 when unknown); main thread.
        std::function<void(qint64 written, qint64 total)> onProgress;
        // The transfer ended; main thread, exactly once unless the transfer is destroyed first.
        std::function<void(const DownloadOutcome& outcome)> onFinished;
    };

    virtual ~Downloader() = default;

    // Starts fetching url on the main thread, following redirects (never from https to
    // http), and writes the body to the open descriptor fd from its current offset. fd stays
    // the caller's and must stay open until onFinished or the transfer's destruction. More
    // than maxBytes (when >= 0) ends the transfer as tooLong. Never fails at once: a bad URL
    // or a refused connection arrives through onFinished as failed.
    virtual std::unique_ptr<DownloadTransfer> start(const QUrl& url, int fd, qint64 maxBytes,
                                                    Callbacks callbacks) = 0;
};

} // namespace quorvane
