#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace quorvane {

// Reads one HTTP/1.1 answer to a GET as it arrives, in pieces of any size: the status line
// and headers (informational 1xx answers skipped), then the body by Content-Length, by
// chunks, or up to the end of the connection. Whatever the server sends, it keeps at most
// one header line, one chunk-size line and the headers read so far: a head over
// maxHeadBytes or a chunk-size line over maxChunkLineBytes is an error, not more memory.
class HttpResponseReader {
public:
    static constexpr qint64 maxHeadBytes = 64 * 1024;
    static constexpr qint64 maxChunkLineBytes = 1024;

    // Takes the next bytes; body bytes are appended to `body`. False once the answer is
    // broken (error() says why, for the user); later calls then take nothing. Bytes after a
    // complete answer are ignored.
    bool feed(QByteArrayView data, QByteArray* body);
    // The server closed the connection: true when that completes the answer (a body read up
    // to the end); false when the answer was cut short (error() says so).
    bool closed();

    bool failed() const { return state_ == State::failed; }
    bool headComplete() const { return state_ > State::headers; }
    bool complete() const { return state_ == State::done; }
    const QString& error() const { return error_; }

    // Of the final (not 1xx) answer, once its head is complete.
    int status() const { return status_; }
    // The first header of that name, in any letter case; absent when there is none.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The announced Content-Length; -1 when the body is chunked or has none announced.
    qint64 contentLength() const { return contentLength_; }

private:
    enum class State {
        statusLine,
        headers,
        bodyByLength,
        chunkSize,
        chunkData,
        chunkEnd,
        trailers,
        bodyToClose,
        done,
        failed,
    };

    // Completes `line_` from data at *pos up to a line feed; true once a whole line is there
    // (without its CR LF). False when more bytes are needed, or on an overlong line.
    bool takeLine(QByteArrayView data, qsizetype* pos, qint64 limit, const char* tooLong);
    bool headLine(const QByteArray& line);
    bool startBody();
    bool fail(const QString& why);

    State state_ = State::statusLine;
    QByteArray line_;
    qint64 headBytes_ = 0;
    QByteArray headers_; // "name: value\n" lines of the current answer, names in lower case
    int status_ = 0;
    qint64 contentLength_ = -1;
    qint64 remaining_ = 0; // body or chunk bytes still to come
    QString error_;
};

} // namespace quorvane
