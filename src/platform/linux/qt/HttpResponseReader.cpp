/*
 * Parses one HTTP/1.1 response incrementally as a state machine. feed walks each piece and
 * dispatches on state_. It uses takeLine to gather head, chunk-size and chunk-end lines into line_
 * across calls, headLine to parse the status and header lines into headers_, and startBody to
 * choose how the body ends. Body bytes are appended to the caller's buffer and never kept here.
 * fail records the reason and sets the failed state, after which feed and closed return false;
 * closed decides whether the end of the connection completes the answer.
 */
#include "platform/linux/qt/HttpResponseReader.h"

#include <QList>
#include <utility>

namespace quorvane {
namespace {

// Digits only, at most 18 of them (no overflow); absent otherwise.
std::optional<qint64> decimal(QByteArrayView text) {
    // At most 18 digits, so the value is at most 10^18 - 1, below the qint64 maximum of about 9.2
    // * 10^18, and value * 10 + digit cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<qint64> hexadecimal(QByteArrayView text) {
    // At most 15 hex digits, so the value is below 16^15 = 2^60 and fits in a qint64.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

// Returns false so callers can write `return fail(...)`. Clearing line_ and headers_ releases the
// buffered text, and header() then finds nothing.
bool HttpResponseReader::fail(const QString& why) {
    state_ = State::failed;
    error_ = why;
    line_.clear();
    headers_.clear();
    return false;
}

std::optional<QByteArray> HttpResponseReader::header(QByteArrayView name) const {
    // Stored names are lower case with ':' right after them, so the prefix "content-length:"
    // matches only that exact name and not a longer one that starts with it.
    const QByteArray wanted = name.toByteArray().toLower() + ':';
    for (const QByteArray& line : headers_.split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed();
    }
    return std::nullopt;
}

bool HttpResponseReader::takeLine(QByteArrayView data, qsizetype* pos, qint64 limit,
                                  const char* tooLong) {
    const qsizetype end = data.indexOf('\n', *pos);
    const qsizetype stop = end < 0 ? data.size() : end;
    // Counts the bytes already held in line_ from earlier calls. With limit 1024, 1000 bytes held
    // and 30 more arriving without a line feed, the line fails at once.
    if (line_.size() + (stop - *pos) > limit) {
        fail(QString::fromLatin1(tooLong));
        return false;
    }
    line_.append(data.sliced(*pos, stop - *pos));
    // No line feed in this piece: everything is consumed and the partial line waits in line_ for
    // the next feed.
    if (end < 0) {
        *pos = data.size();
        return false;
    }
    *pos = end + 1;
    // Accepts both CR LF and a bare LF as the line ending.
    if (line_.endsWith('\r'))
        line_.chop(1);
    return true;
}

bool HttpResponseReader::headLine(const QByteArray& line) {
    if (state_ == State::statusLine) {
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = line.split(' ');
        // The code is the second space-separated field: "HTTP/1.1 200 OK" gives "200".
        const std::optional<qint64> code = parts.size() >= 2 ? decimal(parts[1]) : std::nullopt;
        if (!line.startsWith("HTTP/1.") || !code || *code < 100 || *code > 999)
            return fail(QStringLiteral("The server's answer is not HTTP."));
        status_ = int(*code);
        headers_.clear();
        state_ = State::headers;
        return true;
    }
    if (line.isEmpty()) {
        // headers_ of the 1xx answer are dropped when the next status line is read.
        if (status_ >= 100 && status_ < 200) {
            state_ = State::statusLine; // "100 Continue" and the like: the answer follows
            return true;
        }
        return startBody();
    }
    const qsizetype colon = line.indexOf(':');
    // line is not empty here, because the empty case returned above.
    if (line.front() == ' ' || line.front() == '\t') {
        if (headers_.isEmpty())
            return fail(QStringLiteral("The server's answer has a damaged header."));
        // Removes the previous header's '\n' so the folded text joins that header's value after a
        // space.
        headers_.chop(1); // a folded line continues the header before it
        headers_ += ' ' + line.trimmed() + '\n';
        return true;
    }
    // A colon at 0 would mean an empty header name.
    if (colon <= 0)
        return fail(QStringLiteral("The server's answer has a damaged header."));
    headers_ += line.left(colon).trimmed().toLower() + ':' + line.mid(colon + 1).trimmed() + '\n';
    return true;
}

bool HttpResponseReader::startBody() {
    contentLength_ = -1;
    const std::optional<QByteArray> encoding = header("transfer-encoding");
    const std::optional<QByteArray> length = header("content-length");
    // 204 and 304 answers have no body, whatever their headers announce.
    if (status_ == 204 || status_ == 304) {
        state_ = State::done;
    } else if (encoding && encoding->toLower().trimmed().endsWith("chunked")) {
        state_ = State::chunkSize;
    } else if (length) {
        const std::optional<qint64> n = decimal(*length);
        if (!n)
            return fail(QStringLiteral("The server's answer has a damaged Content-Length."));
        contentLength_ = *n;
        remaining_ = *n;
        // A Content-Length of 0 completes the answer as soon as the head ends.
        state_ = remaining_ > 0 ? State::bodyByLength : State::done;
    } else {
        // No length and no chunking: the body runs until closed() turns this state into done.
        state_ = State::bodyToClose;
    }
    return true;
}

bool HttpResponseReader::feed(QByteArrayView data, QByteArray* body) {
    qsizetype pos = 0;
    while (pos < data.size()) {
        switch (state_) {
        case State::statusLine:
        case State::headers:
        case State::trailers: {
            // The limit is what remains of the head budget; trailers draw on the same budget as
            // the head.
            const bool whole = takeLine(data, &pos, maxHeadBytes - headBytes_,
                                        "The server's answer has more than 64 KiB of headers.");
            if (failed())
                return false;
            // pos is now data.size(), so the loop ends and waits for more data.
            if (!whole)
                break;
            const QByteArray line = std::exchange(line_, {});
            // The 2 counts a CR LF even when the line ended with a bare LF.
            headBytes_ += line.size() + 2;
            if (state_ == State::trailers) {
                if (line.isEmpty())
                    state_ = State::done;
            } else if (!headLine(line)) {
                return false;
            }
            break;
        }
        case State::chunkSize: {
            if (!takeLine(data, &pos, maxChunkLineBytes,
                          "The server's answer has a chunk-size line longer than 1 KiB."))
                return !failed();
            const QByteArray line = std::exchange(line_, {});
            // Chunk extensions after ';' are ignored.
            const qsizetype semicolon = line.indexOf(';');
            const std::optional<qint64> size =
                hexadecimal((semicolon < 0 ? line : line.left(semicolon)).trimmed());
            if (!size)
                return fail(QStringLiteral("The server's answer has a damaged chunk."));
            remaining_ = *size;
            // A size of 0 is the last chunk; trailer lines follow until an empty one.
            state_ = *size > 0 ? State::chunkData : State::trailers;
            break;
        }
        case State::chunkData:
        case State::bodyByLength: {
            // Takes at most the bytes still due. With remaining_ 10 and 25 bytes left, 10 go to
            // body and the other 15 are read in the next state.
            const qint64 n = std::min<qint64>(remaining_, data.size() - pos);
            body->append(data.sliced(pos, n));
            pos += n;
            remaining_ -= n;
            if (remaining_ == 0)
                state_ = state_ == State::chunkData ? State::chunkEnd : State::done;
            break;
        }
        case State::chunkEnd: {
            if (!takeLine(data, &pos, maxChunkLineBytes,
                          "The server's answer has a damaged chunk."))
                return !failed();
            // The CR LF after the chunk data must form an empty line.
            if (!std::exchange(line_, {}).isEmpty())
                return fail(QStringLiteral("The server's answer has a damaged chunk."));
            state_ = State::chunkSize;
            break;
        }
        case State::bodyToClose:
            body->append(data.sliced(pos));
            pos = data.size();
            break;
        case State::done:
            // Bytes after a complete answer are left unread.
            return true;
        case State::failed:
            return false;
        }
    }
    return !failed();
}

bool HttpResponseReader::closed() {
    switch (state_) {
    case State::bodyToClose:
        state_ = State::done;
        return true;
    case State::done:
        return true;
    case State::failed:
        return false;
    default:
        // Any other state means the head, the announced length or the chunks were cut short.
        return fail(QStringLiteral("The connection closed before the whole file arrived."));
    }
}

} // namespace quorvane
