// Any bytes as a server's answer to a download: the reader's outcome does not depend on how
// the bytes arrive, it never keeps more than it was given, and a broken answer always says
// why.
#include "FuzzFiles.h"
#include "platform/linux/qt/HttpResponseReader.h"

#include <algorithm>

using namespace quorvane;

namespace {

struct Outcome {
    bool ok = true;
    bool complete = false;
    int status = 0;
    qint64 length = -1;
    QByteArray body;
    QString error;
};

// Reads the answer in pieces of `piece` bytes, then the connection's close.
Outcome readInPieces(const QByteArray& answer, qsizetype piece) {
    HttpResponseReader reader;
    Outcome o;
    for (qsizetype at = 0; at < answer.size() && o.ok; at += piece)
        o.ok = reader.feed(QByteArrayView(answer).sliced(at, std::min(piece, answer.size() - at)),
                           &o.body);
    if (o.ok)
        o.ok = reader.closed();
    o.complete = reader.complete();
    o.status = reader.status();
    o.length = reader.contentLength();
    o.error = reader.error();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer = fuzz::bytesOf(data, size);
    const Outcome whole = readInPieces(answer, std::max<qsizetype>(answer.size(), 1));
    const qsizetype piece = answer.isEmpty() ? 1 : (uint8_t(answer.at(0)) % 16) + 1;
    const Outcome pieces = readInPieces(answer, piece);
    if (whole.ok != pieces.ok || whole.complete != pieces.complete || whole.body != pieces.body ||
        whole.error != pieces.error ||
        (whole.ok && (whole.status != pieces.status || whole.length != pieces.length)))
        fuzz::fail("the outcome depends on how the bytes arrive", answer);
    if (whole.body.size() > answer.size())
        fuzz::fail("more body than bytes received", answer);
    if (whole.ok != whole.complete)
        fuzz::fail("an answer neither complete nor broken after the close", answer);
    if (!whole.ok && whole.error.isEmpty())
        fuzz::fail("a broken answer without a reason", answer);
    if (whole.ok && whole.length >= 0 && whole.body.size() != whole.length)
        fuzz::fail("a body of another length than announced", answer);
    if (whole.ok && (whole.status < 200 || whole.status > 999))
        fuzz::fail("a complete answer with an informational or no status", answer);
    return 0;
}
