// The HTTP answer reader on whole answers cut into pieces at every byte: bodies by length,
// by chunks and up to the close; 1xx answers skipped; and answers that must end in an error
// with nothing kept beyond the limits.
#include "platform/linux/qt/HttpResponseReader.h"

#include <QList>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Everything readAll learns from the reader; ok is the result of the last feed or closed call that
// ran, and length is what contentLength() reports, -1 in the cases below with chunked, closing or
// absent bodies.
struct Read {
    bool ok = true;
    bool complete = false;
    int status = 0;
    qint64 length = -1;
    QByteArray body;
    QString error;
};

// Feeds `answer` in pieces of `piece` bytes (0: at once), then the close when `close`.
Read readAll(const QByteArray& answer, qsizetype piece, bool close) {
    HttpResponseReader reader;
    Read r;
    // Feeding stops at the first false, since after an error the reader takes nothing more; with
    // piece 0 one pass takes the whole answer, and for a 10-byte answer with piece 7 the slices
    // are bytes 0-6 and 7-9.
    for (qsizetype at = 0; at < answer.size() && r.ok;) {
        const qsizetype n = piece > 0 ? std::min(piece, answer.size() - at) : answer.size();
        r.ok = reader.feed(QByteArrayView(answer).sliced(at, n), &r.body);
        at += n;
    }
    // closed() tells the reader the server ended the connection, which completes a body read up to
    // the close and fails one cut short.
    if (r.ok && close)
        r.ok = reader.closed();
    r.complete = reader.complete();
    r.status = reader.status();
    r.length = reader.contentLength();
    r.error = reader.error();
    return r;
}

TEST(HttpResponseReader, WholeAnswersReadTheSameInPiecesOfAnySize) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool close; // the server closes after the answer
        int status;
        qint64 length;
        QByteArray body;
    };
    // Each answer tests framing: in "length" only 5 body bytes belong to the answer, so " and
    // more" is never appended; in "chunked beats length" Transfer-Encoding wins, the chunk size A
    // is hex for 10, and contentLength reports -1 despite Content-Length: 99; "until the close"
    // uses bare LF line ends and HTTP/1.0 without a length, so only closed() completes it.
    const QList<Case> cases{
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello and more", false, 200, 5,
         "hello"},
        {"chunked with extensions and trailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\n"
         "7\r\n, world\r\n0\r\nX-Trailer: y\r\n\r\n",
         false, 200, -1, "hello, world"},
        {"chunked beats length",
         "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
         "A\r\n0123456789\r\n0\r\n\r\n",
         false, 200, -1, "0123456789"},
        {"until the close", "HTTP/1.0 200 OK\nServer: old\n\nall of it", true, 200, -1,
         "all of it"},
        {"100 continue first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope",
         false, 404, 4, "nope"},
        {"folded header", "HTTP/1.1 302 Found\r\nLocation: /a\r\n  /b\r\nContent-Length: 0\r\n\r\n",
         false, 302, 0, ""},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, -1, ""},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 2 cut the answers at every offset, through CRLF pairs, chunk sizes and
        // header names; 0 feeds everything in one call, and all must give the same result.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(7)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Read r = readAll(c.answer, piece, c.close);
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_TRUE(r.complete);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.length, c.length);
            EXPECT_EQ(r.body, c.body);
        }
    }
    // The continuation line, starting with a tab here, is joined to the previous value with one
    // space, and header() matches names regardless of case: LOCATION is found as location; an
    // absent header gives std::nullopt, not an empty value.
    HttpResponseReader folded;
    QByteArray body;
    ASSERT_TRUE(folded.feed("HTTP/1.1 302 Found\r\nLOCATION: /a\r\n\t/b\r\n\r\n", &body));
    EXPECT_EQ(folded.header("location"), "/a /b");
    EXPECT_EQ(folded.header("Content-Type"), std::nullopt);
}

TEST(HttpResponseReader, BrokenAndEndlessAnswersFailWithoutKeepingThem) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool close;
        const char* error;
    };
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // "many headers" is 5000 lines of 16 bytes, 80000 bytes, over the head limit though each line
    // is short; 16 hex digits starting with 1 are 2^60, one past the largest 60-bit value; in
    // "2\r\nabXY" the two body bytes ab must be followed by CRLF, not XY.
    const QList<Case> cases{
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false, "The server's answer is not HTTP."},
        {"endless header line",
         "HTTP/1.1 200 OK\r\nX-Junk: " + QByteArray(HttpResponseReader::maxHeadBytes, 'a'), false,
         "The server's answer has more than 64 KiB of headers."},
        {"many headers", "HTTP/1.1 200 OK\r\n" + QByteArray("X-Many: header\r\n").repeated(5000),
         false, "The server's answer has more than 64 KiB of headers."},
        {"endless chunk-size line", chunkedHead + QByteArray(2000, 'f'), false,
         "The server's answer has a chunk-size line longer than 1 KiB."},
        {"chunk size not hex", chunkedHead + "zz\r\n", false,
         "The server's answer has a damaged chunk."},
        {"chunk size beyond 60 bits", chunkedHead + "1000000000000000\r\n", false,
         "The server's answer has a damaged chunk."},
        {"chunk not followed by its line end", chunkedHead + "2\r\nabXY\r\n", false,
         "The server's answer has a damaged chunk."},
        {"damaged length", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n", false,
         "The server's answer has a damaged Content-Length."},
        {"header without a name", "HTTP/1.1 200 OK\r\n: value\r\n\r\n", false,
         "The server's answer has a damaged header."},
        {"closed mid body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true,
         "The connection closed before the whole file arrived."},
        {"closed mid chunks", chunkedHead + "5\r\nab", true,
         "The connection closed before the whole file arrived."},
        {"closed before the head", "HTTP/1.1 200 OK\r\n", true,
         "The connection closed before the whole file arrived."},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(1000)}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Read r = readAll(c.answer, piece, c.close);
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.complete);
            EXPECT_EQ(r.error.toStdString(), c.error);
        }
    }
    // After an error nothing more is taken.
    HttpResponseReader reader;
    QByteArray body;
    // Once feed has failed the reader stays failed: a later valid answer is rejected, no byte of
    // it reaches body, and closed() also returns false.
    EXPECT_FALSE(reader.feed("nonsense\r\n", &body));
    EXPECT_FALSE(reader.feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", &body));
    EXPECT_TRUE(body.isEmpty());
    EXPECT_FALSE(reader.closed());
}

} // namespace
