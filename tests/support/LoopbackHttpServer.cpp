/*
 * Serves scripted HTTP answers on loopback, one per connection. accept registers each socket;
 * readRequest buffers bytes until the blank line ending the request head, logs the path, picks the
 * scripted, fallback or 404 answer and writes the response head; pump then feeds the body in
 * pieces whenever the socket drains, honouring chunking, drops and stalls. sending_ maps each
 * socket to its in-progress Sending, freed when the body is done or the socket disconnects, and an
 * entry's presence also marks a socket as already answered.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstring>

namespace quorvane::test {

struct LoopbackHttpServer::Sending {
    Response response;
    qint64 sent = 0;  // body bytes handed to the socket
    qint64 limit = 0; // body bytes to send before closing
    bool waiting = false;
};

LoopbackHttpServer::LoopbackHttpServer()
    : server_(new QTcpServer(this)) {
    // Port 0 lets the system pick a free port, which port() reads back.
    server_->listen(QHostAddress::LocalHost, 0);
    connect(server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Frees the Sending records of connections still open at destruction.
    for (Sending* s : std::as_const(sending_))
        delete s;
}

void LoopbackHttpServer::serve(const QString& path, const Response& response) {
    responses_[path] = response;
}

void LoopbackHttpServer::redirect(const QString& path, const QString& target) {
    Response r;
    r.status = 302;
    r.headers.append({"Location", target.toUtf8()});
    responses_[path] = r;
}

quint16 LoopbackHttpServer::port() const {
    return server_->serverPort();
}

QString LoopbackHttpServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

namespace {

// The pattern repeats every kPeriod bytes (a prime, so it never lines up with chunk or
// buffer sizes); one table makes generating a large body as fast as copying memory.
constexpr qint64 kPeriod = 1048573;

const QByteArray& patternTable() {
    // Built once on first use; later calls share the same table.
    static const QByteArray table = [] {
        QByteArray t(kPeriod, Qt::Uninitialized);
        for (qint64 i = 0; i < kPeriod; ++i) {
            quint64 x = quint64(i) * 0x9E3779B97F4A7C15ull;
            x ^= x >> 29;
            t[i] = char(x & 0xff);
        }
        return t;
    }();
    return table;
}

// Bytes [from, from + n) of the pattern.
QByteArray patternSlice(qint64 from, qint64 n) {
    const QByteArray& table = patternTable();
    QByteArray out(n, Qt::Uninitialized);
    qint64 done = 0;
    while (done < n) {
        // Copies in runs that stop at the table's end and wrap to its start: from = kPeriod - 10
        // with n = 30 copies 10 bytes from the end, then 20 from index 0.
        const qint64 at = (from + done) % kPeriod;
        const qint64 run = std::min(n - done, kPeriod - at);
        std::memcpy(out.data() + done, table.constData() + at, size_t(run));
        done += run;
    }
    return out;
}

} // namespace

char LoopbackHttpServer::generatedByte(qint64 i) {
    // Uses the same wrap as patternSlice, so generatedByte(i) equals byte i of any generated body.
    return patternTable()[i % kPeriod];
}

QByteArray LoopbackHttpServer::generated(qint64 n) {
    return patternSlice(0, n);
}

void LoopbackHttpServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        ++openConnections_;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --openConnections_;
            // take removes the entry before deleting it, so a later pump or delay timer finds
            // nothing; for a socket never answered it deletes null, which does nothing.
            delete sending_.take(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::readRequest(QTcpSocket* socket) {
    // A socket already being answered ignores further input.
    if (sending_.contains(socket))
        return;
    // Partial heads accumulate in a socket property until CRLF CRLF arrives; any request body is
    // never parsed.
    QByteArray head = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", head);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // value(1) yields an empty path for a malformed request line instead of failing.
    const QString path = QString::fromUtf8(requestLine.value(1));
    requests_.append(path);

    auto* s = new Sending;
    if (responses_.contains(path)) {
        s->response = responses_.value(path);
    } else if (fallback_) {
        s->response = *fallback_;
    } else {
        s->response.status = 404;
        s->response.body = "<html><body>Not found</body></html>";
    }
    const Response& r = s->response;
    sending_.insert(socket, s);
    // Silent answers stay in sending_, so the connection counts as active and later input is
    // ignored.
    if (r.silent)
        return;
    if (r.endless != Response::Endless::none) {
        socket->write(r.endless == Response::Endless::headerLine
                          ? QByteArray("HTTP/1.1 200 OK\r\nX-Endless: ")
                          : QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"));
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        pump(socket);
        return;
    }
    // generatedBytes 1000, dropAfter 400 and stallAfter 300 give a limit of 300, while the head
    // still announces 1000.
    const qint64 length = r.generatedBytes >= 0 ? r.generatedBytes : r.body.size();
    s->limit = r.dropAfter >= 0 ? std::min(r.dropAfter, length) : length;
    if (r.stallAfter >= 0)
        s->limit = std::min(s->limit, r.stallAfter);
    // The reason phrase follows only the status range: below 300 OK, below 400 Found, else Error.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.status) +
                       (r.status < 300   ? " OK"
                        : r.status < 400 ? " Found"
                                         : " Error") +
                       "\r\n";
    // -2 omits Content-Length so the client must read until close; -1 or any other negative
    // announces the real length.
    if (r.declaredLength != -2)
        reply += "Content-Length: " +
                 QByteArray::number(r.declaredLength >= 0 ? r.declaredLength : length) + "\r\n";
    reply += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    for (const auto& [name, value] : r.headers)
        reply += name + ": " + value + "\r\n";
    reply += "\r\n";
    socket->write(reply);
    // Further body pieces go out each time the socket reports bytes written.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
    pump(socket);
}

void LoopbackHttpServer::pump(QTcpSocket* socket) {
    Sending* s = sending_.value(socket);
    if (!s || s->waiting)
        return;
    // Writing stops once 4 MiB is queued, so a slow client bounds memory; bytesWritten resumes the
    // pump.
    constexpr qint64 kBuffered = 4 << 20;
    const Response& r = s->response;
    if (r.endless != Response::Endless::none) {
        // Letters for a header value, hex digits for a chunk size: never a line's end.
        const QByteArray filler(64 * 1024, r.endless == Response::Endless::headerLine ? 'a' : 'f');
        while (socket->bytesToWrite() < kBuffered &&
               socket->state() == QAbstractSocket::ConnectedState)
            socket->write(filler);
        return;
    }
    while (s->sent < s->limit && socket->bytesToWrite() < kBuffered &&
           socket->state() == QAbstractSocket::ConnectedState) {
        // Without chunking a piece is at most 1 MiB; with it, chunkBytes, except a shorter last
        // piece.
        qint64 n = std::min<qint64>(s->limit - s->sent, r.chunkBytes > 0 ? r.chunkBytes : 1 << 20);
        if (r.generatedBytes >= 0) {
            if (socket->write(patternSlice(s->sent, n)) != n)
                return; // the client has gone
        } else if (socket->write(r.body.mid(s->sent, n)) != n) {
            return;
        }
        s->sent += n;
        bodyBytesSent_ += n;
        // The pause is scheduled only between chunks, not after the last; waiting keeps
        // bytesWritten from sending the next chunk early.
        if (r.chunkBytes > 0 && r.chunkDelayMs > 0 && s->sent < s->limit) {
            s->waiting = true;
            // The timer is tied to the socket and looks the entry up again, so it does nothing
            // once the socket or its answer is gone.
            QTimer::singleShot(r.chunkDelayMs, socket, [this, socket] {
                if (Sending* again = sending_.value(socket)) {
                    again->waiting = false;
                    pump(socket);
                }
            });
            return;
        }
    }
    // Closes only after every byte has left the socket's buffer; a stalled answer keeps its entry
    // and its connection open.
    if (s->sent >= s->limit && socket->bytesToWrite() == 0 && r.stallAfter < 0) {
        delete sending_.take(socket);
        socket->disconnectFromHost();
    }
}

} // namespace quorvane::test
