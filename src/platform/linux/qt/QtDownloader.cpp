#include "platform/linux/qt/QtDownloader.h"

#include "platform/WriteAll.h"
#include "platform/linux/qt/HttpResponseReader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <deque>

namespace quorvane {
namespace {

constexpr int kMaxRedirects = 10;
// What one read takes from the socket, and what the socket may hold unread: the memory a
// transfer uses, whatever the server sends.
constexpr qint64 kReadBytes = 256 * 1024;
constexpr qint64 kSocketBuffer = 1 << 20;
// The idle rule is checked this many times per idle period.
constexpr int kIdleSamples = 60;

const QString kStoppedAnswering = QStringLiteral("The server stopped answering.");

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray requestFor(const QUrl& url) {
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUser-Agent: Quorvane\r\nAccept: */*\r\n"
           // The bytes on disk must be the bytes the digest was made of.
           "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

// One download: a connection per hop of its redirects, the answer read as it arrives and its
// body written to the caller's file. Destroying it closes the connection; no callback runs
// afterwards.
class SocketTransfer final : public DownloadTransfer {
public:
    SocketTransfer(const QtDownloader::Timeouts& timeouts, int fd, qint64 maxBytes,
                   Downloader::Callbacks callbacks)
        : timeouts_(timeouts)
        , fd_(fd)
        , maxBytes_(maxBytes)
        , callbacks_(std::move(callbacks)) {
        idleTimer_.setInterval(std::max(1, int(timeouts_.idleSeconds * 1000 / kIdleSamples)));
        QObject::connect(&idleTimer_, &QTimer::timeout, &context_, [this] { checkIdle(); });
        connectTimer_.setSingleShot(true);
        QObject::connect(&connectTimer_, &QTimer::timeout, &context_, [this] {
            end({DownloadOutcome::Kind::failed, kStoppedAnswering});
        });
    }

    ~SocketTransfer() override {
        *alive_ = false;
        closeSocket();
    }

    // Starts the first hop; later than the constructor, so an at-once failure is reported
    // through the callback like any other.
    void begin(const QUrl& url) {
        idleClock_.start();
        samples_.push_back({0, 0});
        idleTimer_.start();
        connectTo(url);
    }

    QObject& context() { return context_; }

private:
    struct Sample {
        qint64 ms;
        qint64 bytes;
    };

    void connectTo(const QUrl& url) {
        closeSocket();
        url_ = url;
        reader_ = HttpResponseReader();
        const bool tls = url.scheme() == QLatin1String("https");
        if (!tls && url.scheme() != QLatin1String("http")) {
            end({DownloadOutcome::Kind::failed,
                 QStringLiteral("Unsupported address: %1").arg(url.toDisplayString())});
            return;
        }
        if (url.host().isEmpty()) {
            end({DownloadOutcome::Kind::failed,
                 QStringLiteral("No server in the address %1").arg(url.toDisplayString())});
            return;
        }
        if (tls && !QSslSocket::supportsSsl()) {
            end({DownloadOutcome::Kind::failed, QStringLiteral("TLS is not available.")});
            return;
        }
        QTcpSocket* socket = tls ? new QSslSocket : new QTcpSocket;
        socket_ = socket;
        socket->setReadBufferSize(kSocketBuffer);
        const auto ready = [this] {
            connectTimer_.stop();
            socket_->write(requestFor(url_));
        };
        if (tls)
            QObject::connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, &context_,
                             ready);
        else
            QObject::connect(socket, &QTcpSocket::connected, &context_, ready);
        QObject::connect(socket, &QTcpSocket::readyRead, &context_, [this] { readSome(); });
        QObject::connect(socket, &QTcpSocket::disconnected, &context_, [this] { closed(); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, &context_,
                         [this](QAbstractSocket::SocketError error) { socketError(error); });
        connectTimer_.start(int(timeouts_.connectSeconds * 1000));
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        if (tls)
            static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), port);
        else
            socket->connectToHost(url.host(), port);
    }

    void closeSocket() {
        if (!socket_)
            return;
        QTcpSocket* socket = socket_;
        socket_ = nullptr;
        // Only our own connections; the socket may be in one of its signals right now.
        QObject::disconnect(socket, nullptr, &context_, nullptr);
        socket->abort();
        socket->deleteLater();
    }

    void readSome() {
        const std::shared_ptr<bool> alive = alive_;
        bool wrote = false;
        // The memory a transfer holds is one read: what the socket has is taken in pieces.
        while (!done_ && socket_ && socket_->bytesAvailable() > 0) {
            const QByteArray piece = socket_->read(kReadBytes);
            if (piece.isEmpty())
                break;
            received_ += piece.size();
            QByteArray body;
            if (!reader_.feed(piece, &body)) {
                end({DownloadOutcome::Kind::failed, reader_.error()});
                return;
            }
            if (reader_.headComplete() && isRedirect(reader_.status())) {
                redirect();
                return;
            }
            if (!body.isEmpty()) {
                if (!write(body))
                    return;
                wrote = true;
            }
            if (reader_.complete()) {
                reportProgress();
                if (*alive)
                    end({DownloadOutcome::Kind::finished, {}});
                return;
            }
        }
        if (!done_ && wrote)
            reportProgress();
    }

    // May destroy this.
    void reportProgress() {
        if (callbacks_.onProgress)
            callbacks_.onProgress(written_, reader_.contentLength());
    }

    bool write(const QByteArray& body) {
        if (maxBytes_ >= 0 && written_ + body.size() > maxBytes_) {
            // Whatever fits is of no use: the file is rejected either way.
            end({DownloadOutcome::Kind::tooLong, {}});
            return false;
        }
        if (!writeAll(fd_, body)) {
            end({DownloadOutcome::Kind::failed, QString::fromLocal8Bit(std::strerror(errno))});
            return false;
        }
        written_ += body.size();
        return true;
    }

    void redirect() {
        const std::optional<QByteArray> location = reader_.header("location");
        if (!location || location->isEmpty()) {
            end({DownloadOutcome::Kind::failed,
                 QStringLiteral("The server redirected without an address.")});
            return;
        }
        const QUrl next = url_.resolved(QUrl::fromEncoded(*location));
        if (++redirects_ > kMaxRedirects) {
            end({DownloadOutcome::Kind::failed, QStringLiteral("Too many redirects.")});
            return;
        }
        if (url_.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https")) {
            end({DownloadOutcome::Kind::failed,
                 QStringLiteral("Refused a redirect from https to %1").arg(next.scheme())});
            return;
        }
        connectTo(next);
    }

    void closed() {
        if (done_)
            return;
        const std::shared_ptr<bool> alive = alive_;
        readSome();
        if (!*alive || done_)
            return;
        if (reader_.closed())
            end({DownloadOutcome::Kind::finished, {}});
        else
            end({DownloadOutcome::Kind::failed,
                 reader_.error().isEmpty() ? kStoppedAnswering : reader_.error()});
    }

    void socketError(QAbstractSocket::SocketError error) {
        if (done_ || !socket_)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            closed();
            return;
        }
        end({DownloadOutcome::Kind::failed, socket_->errorString()});
    }

    // The idle rule: over the last idle period, at least idleMinimumBytes must have come.
    void checkIdle() {
        const qint64 now = idleClock_.elapsed();
        const qint64 period = qint64(timeouts_.idleSeconds * 1000);
        samples_.push_back({now, received_});
        while (samples_.size() > 1 && samples_[1].ms <= now - period)
            samples_.pop_front();
        const Sample& oldest = samples_.front();
        if (now - oldest.ms >= period && received_ - oldest.bytes < timeouts_.idleMinimumBytes)
            end({DownloadOutcome::Kind::failed, kStoppedAnswering});
    }

    // Reports once; the connection is closed before the callback may destroy us.
    void end(const DownloadOutcome& outcome) {
        if (done_)
            return;
        done_ = true;
        idleTimer_.stop();
        connectTimer_.stop();
        closeSocket();
        auto onFinished = std::move(callbacks_.onFinished);
        callbacks_ = {};
        if (onFinished)
            onFinished(outcome);
    }

    QObject context_; // the receiver of our connections
    const QtDownloader::Timeouts timeouts_;
    const int fd_;
    const qint64 maxBytes_;
    Downloader::Callbacks callbacks_;
    QUrl url_;
    QTcpSocket* socket_ = nullptr;
    HttpResponseReader reader_;
    QTimer idleTimer_;
    QTimer connectTimer_;
    QElapsedTimer idleClock_;
    std::deque<Sample> samples_;
    qint64 received_ = 0; // every byte read, heads included
    qint64 written_ = 0;
    int redirects_ = 0;
    bool done_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<DownloadTransfer> QtDownloader::start(const QUrl& url, int fd, qint64 maxBytes,
                                                      Callbacks callbacks) {
    auto transfer = std::make_unique<SocketTransfer>(timeouts_, fd, maxBytes, std::move(callbacks));
    SocketTransfer* raw = transfer.get();
    // The contract: never fails at once. A bad address is reported once the caller holds the
    // transfer, from the event loop.
    QTimer::singleShot(0, &raw->context(), [raw, url] { raw->begin(url); });
    return transfer;
}

} // namespace quorvane
