#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace quorvane::test {

// An HTTP/1.1 server on 127.0.0.1 (a free port) whose answers the test scripts, path by
// path. It runs on the thread's Qt event loop: the test lets that loop run (waitUntil) while
// a client talks to it. Each connection gets one answer and is then closed.
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    struct Response {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers; // added after the standard ones
        QByteArray body;
        // When >= 0 the body is that many bytes of generatedByte(), made as they are sent.
        qint64 generatedBytes = -1;
        // The Content-Length announced: -1 the body's true length, -2 none (the end of the
        // connection ends the body).
        qint64 declaredLength = -1;
        // Closes the connection after this many body bytes (-1: sends them all).
        qint64 dropAfter = -1;
        // Sends the body in chunks of this size with a pause between them (0: at once).
        int chunkBytes = 0;
        int chunkDelayMs = 0;
        // Hostile servers. Reads the request and never answers, keeping the connection open.
        bool silent = false;
        // Stops after this many body bytes and keeps the connection open (-1: never).
        qint64 stallAfter = -1;
        // Sends a status line and then a header line (or, after a chunked head, a chunk-size
        // line) that never ends, as fast as the client reads it.
        enum class Endless { none, headerLine, chunkSizeLine };
        Endless endless = Endless::none;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    // Answers requests for path (e.g. "/model.bin"); later calls replace the answer.
    void serve(const QString& path, const Response& response);
    // Answers every path without an answer of its own with response (instead of 404).
    void serveEverything(const Response& response) { fallback_ = response; }
    // Answers path with 302 and Location: target (a path of this server or a full URL).
    void redirect(const QString& path, const QString& target);

    quint16 port() const;
    // "http://127.0.0.1:PORT"
    QString baseURL() const;
    // Paths requested so far, in order.
    const QStringList& requests() const { return requests_; }
    // Body bytes handed to connections so far, all answers together.
    qint64 bodyBytesSent() const { return bodyBytesSent_; }
    // Connections whose answer is still being sent (or held open by a hostile answer).
    int activeConnections() const { return int(sending_.size()); }
    // Connections open now, answered or not.
    int openConnections() const { return openConnections_; }

    // Byte i of a generated body: a fixed pseudo-random pattern.
    static char generatedByte(qint64 i);
    // The first n bytes of the pattern.
    static QByteArray generated(qint64 n);

private:
    struct Sending;
    void accept();
    void readRequest(QTcpSocket* socket);
    void pump(QTcpSocket* socket);

    QTcpServer* server_;
    QMap<QString, Response> responses_;
    std::optional<Response> fallback_;
    QStringList requests_;
    qint64 bodyBytesSent_ = 0;
    int openConnections_ = 0;
    QMap<QTcpSocket*, Sending*> sending_;
};

} // namespace quorvane::test
