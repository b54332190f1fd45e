#pragma once

#include "platform/Downloader.h"

namespace quorvane {

// Downloader on Qt's sockets (TLS through QSslSocket) with an HTTP/1.1 reader of our own
// (HttpResponseReader), so that whatever a server sends, memory stays at one socket read
// plus one bounded header: no endless header line, chunk-size line or unread body piles up.
// Lives on the main thread; its transfers write there, as the body arrives.
class QtDownloader final : public Downloader {
public:
    struct Timeouts {
        // From the start of each connection (a redirect makes a new one) until it is ready
        // to send the request, TLS included.
        double connectSeconds = 30;
        // A transfer that has received fewer than idleMinimumBytes in the last idleSeconds
        // (a server that stalls, never answers or drips a byte at a time) is ended.
        double idleSeconds = 60;
        qint64 idleMinimumBytes = 16 * 1024;
    };

    QtDownloader() = default;
    explicit QtDownloader(Timeouts timeouts)
        : timeouts_(timeouts) {}

    // Plain http and https; redirects (301, 302, 303, 307, 308) are followed up to 10 times,
    // never from https to http. A timeout ends the transfer as failed with
    // "The server stopped answering."
    std::unique_ptr<DownloadTransfer> start(const QUrl& url, int fd, qint64 maxBytes,
                                            Callbacks callbacks) override;

private:
    Timeouts timeouts_;
};

} // namespace quorvane
