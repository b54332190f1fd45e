/*
 * Builds and parses the instance channel's lines: frame cuts received bytes at the first newline
 * within the limit, command checks the prefix and decodes the rest as UTF-8, and requestLine and
 * replyLine give the lines each end sends.
 */
#include "platform/linux/posix/InstanceRequest.h"

#include <QStringDecoder>

namespace quorvane::InstanceRequest {
namespace {

constexpr char kPrefix[] = "quorvane1 ";

} // namespace

Frame frame(const QByteArray& received, int maxLine) {
    const qsizetype end = received.indexOf('\n');
    if (end >= 0) {
        // With maxLine 256, a newline at index 256 still completes a 256-byte line.
        if (end <= maxLine)
            return {Framing::complete, received.left(end)};
        return {Framing::tooLong, {}};
    }
    if (received.size() > maxLine)
        return {Framing::tooLong, {}};
    return {Framing::incomplete, {}};
}

std::optional<QString> command(const QByteArray& line) {
    if (!line.startsWith(kPrefix))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // sizeof counts the terminating NUL, so one is taken off to skip just the prefix.
    QString text = utf8.decode(line.mid(qsizetype(sizeof kPrefix) - 1));
    if (utf8.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

QByteArray requestLine(const QString& command) {
    return QByteArray(kPrefix) + command.toUtf8() + '\n';
}

QByteArray replyLine(const QString& reply) {
    return reply.toUtf8().replace('\n', ' ') + '\n';
}

} // namespace quorvane::InstanceRequest
