#pragma once

#include "platform/Downloader.h"

#include <QNetworkAccessManager>

namespace quorvane {

// Downloader on Qt Network. Lives on the main thread; its transfers write there, as the
// body arrives, so memory stays at one network read.
class QtDownloader final : public Downloader {
public:
    QtDownloader();
    ~QtDownloader() override;

    std::unique_ptr<DownloadTransfer> start(const QUrl& url, int fd, qint64 maxBytes,
                                            Callbacks callbacks) override;

private:
    QNetworkAccessManager* network(); // made on first use, on the thread that uses it
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace quorvane
