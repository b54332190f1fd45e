// Any bytes as what a client sends the instance channel, and any text as a command the
// channel's own client sends: framing, parsing and the reply line.
#include "FuzzFiles.h"
#include "platform/linux/posix/InstanceRequest.h"
#include "platform/linux/posix/LocalInstanceChannel.h"

#include <algorithm>

using namespace quorvane;
using InstanceRequest::Framing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray received = fuzz::bytesOf(data, size);
    constexpr int maxLine = LocalInstanceChannel::maxLine;

    // The server's side: the bytes as they arrive, in one piece and in pieces of a size the
    // input's first byte picks (1 to 16 bytes); the answer comes at the first moment it is
    // due and does not depend on the pieces.
    const InstanceRequest::Frame whole = InstanceRequest::frame(received, maxLine);
    const qsizetype piece = received.isEmpty() ? 1 : (uint8_t(received.at(0)) % 16) + 1;
    InstanceRequest::Frame early;
    qsizetype taken = 0;
    while (taken < received.size() && early.framing == Framing::incomplete) {
        taken = std::min(received.size(), taken + piece);
        early = InstanceRequest::frame(received.left(taken), maxLine);
    }
    if (early.framing != whole.framing || early.line != whole.line)
        fuzz::fail("the answer depends on how the bytes arrive", received);
    if (whole.framing == Framing::complete) {
        if (whole.line.size() > maxLine || whole.line.contains('\n'))
            fuzz::fail("a request line longer than allowed or with a newline", received);
    } else if (!whole.line.isEmpty()) {
        fuzz::fail("a line from an incomplete or too long request", received);
    }
    if (const std::optional<QString> command = InstanceRequest::command(whole.line))
        if (command->isEmpty())
            fuzz::fail("an empty command", received);

    // Any reply is one line.
    const QByteArray reply = InstanceRequest::replyLine(QString::fromUtf8(received));
    if (!reply.endsWith('\n') || reply.count('\n') != 1)
        fuzz::fail("a reply that is not one line", received);

    // The client's side: a command without a newline survives the trip.
    const QString sent = QString::fromUtf8(received);
    if (!sent.isEmpty() && !sent.contains(QLatin1Char('\n'))) {
        const QByteArray request = InstanceRequest::requestLine(sent);
        const InstanceRequest::Frame frame = InstanceRequest::frame(request, maxLine);
        if (request.size() - 1 <= maxLine &&
            (frame.framing != Framing::complete || InstanceRequest::command(frame.line) != sent))
            fuzz::fail("a command did not survive the trip", received);
    }
    return 0;
}
