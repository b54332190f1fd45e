#include "platform/linux/QtDownloader.h"

#include "platform/WriteAll.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr qint64 kReadAhead = 2 << 20;

// One reply and where its body goes. Owns the reply; aborting it on destruction sends no
// callback (every connection is cut first).
class QtTransfer final : public DownloadTransfer {
public:
    QtTransfer(QNetworkReply* reply, int fd, qint64 maxBytes, Downloader::Callbacks callbacks)
        : reply_(reply)
        , fd_(fd)
        , maxBytes_(maxBytes)
        , callbacks_(std::move(callbacks)) {
        QObject::connect(reply_, &QNetworkReply::readyRead, &context_, [this] { drain(); });
        QObject::connect(reply_, &QNetworkReply::finished, &context_, [this] { finished(); });
    }

    ~QtTransfer() override {
        *alive_ = false;
        if (reply_) {
            // Only our own connections: the reply talks to its network thread through others.
            QObject::disconnect(reply_, nullptr, &context_, nullptr);
            reply_->abort();
            reply_->deleteLater();
        }
    }

private:
    void drain() {
        if (done_)
            return;
        while (reply_->bytesAvailable() > 0) {
            const QByteArray chunk = reply_->read(1 << 20);
            if (chunk.isEmpty())
                break;
            if (maxBytes_ >= 0 && written_ + chunk.size() > maxBytes_) {
                // Whatever fits is of no use: the file is rejected either way.
                end({DownloadOutcome::Kind::tooLong, {}});
                return;
            }
            if (!writeAll(fd_, chunk)) {
                end({DownloadOutcome::Kind::failed, QString::fromLocal8Bit(std::strerror(errno))});
                return;
            }
            written_ += chunk.size();
        }
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        const qint64 total = length.isValid() ? length.toLongLong() : -1;
        if (callbacks_.onProgress)
            callbacks_.onProgress(written_, total); // may destroy this
    }

    void finished() {
        if (done_)
            return;
        const std::shared_ptr<bool> alive = alive_;
        drain();
        if (!*alive || done_)
            return;
        const int error = reply_->error();
        const bool httpStatus = (error >= QNetworkReply::ContentAccessDenied &&
                                 error <= QNetworkReply::UnknownContentError) ||
                                (error >= QNetworkReply::InternalServerError &&
                                 error <= QNetworkReply::UnknownServerError);
        if (error == QNetworkReply::NoError || httpStatus) {
            // HTTP statuses are not transfer errors: an error page is a body like any other,
            // and the size and digest checks reject it.
            end({DownloadOutcome::Kind::finished, {}});
        } else {
            end({DownloadOutcome::Kind::failed, reply_->errorString()});
        }
    }

    // Reports once; the reply is cut off from us before the callback may destroy us.
    void end(const DownloadOutcome& outcome) {
        done_ = true;
        QObject::disconnect(reply_, nullptr, &context_, nullptr);
        if (outcome.kind != DownloadOutcome::Kind::finished)
            reply_->abort();
        auto onFinished = std::move(callbacks_.onFinished);
        callbacks_ = {};
        if (onFinished)
            onFinished(outcome);
    }

    QObject context_; // the receiver of our connections to the reply
    QPointer<QNetworkReply> reply_;
    int fd_;
    qint64 maxBytes_;
    Downloader::Callbacks callbacks_;
    qint64 written_ = 0;
    bool done_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // false once destroyed
};

} // namespace

QtDownloader::QtDownloader() = default;
QtDownloader::~QtDownloader() = default;

QNetworkAccessManager* QtDownloader::network() {
    if (!network_)
        network_ = std::make_unique<QNetworkAccessManager>();
    return network_.get();
}

std::unique_ptr<DownloadTransfer> QtDownloader::start(const QUrl& url, int fd, qint64 maxBytes,
                                                      Callbacks callbacks) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    // The bytes on disk must be the bytes the digest was made of.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    QNetworkReply* reply = network()->get(request);
    // Back-pressure: the network thread reads ahead by at most this much.
    reply->setReadBufferSize(kReadAhead);
    return std::make_unique<QtTransfer>(reply, fd, maxBytes, std::move(callbacks));
}

} // namespace quorvane
