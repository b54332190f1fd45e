#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorvane {

// The instance channel's wire format, apart from the sockets: a request is one line
// "quorvane1 COMMAND\n", a reply one line of UTF-8.
namespace InstanceRequest {

enum class Framing {
    incomplete, // no newline yet and no more than maxLine bytes: read on
    complete,   // a newline within the first maxLine + 1 bytes: line holds what precedes it
    tooLong,    // more than maxLine bytes before any newline: malformed, line is empty
};
struct Frame {
    Framing framing = Framing::incomplete;
    QByteArray line;
};

// What the bytes a client sent so far amount to.
Frame frame(const QByteArray& received, int maxLine);
// The command of a request line (without its newline); absent when the line lacks the
// prefix, is not UTF-8 or names no command.
std::optional<QString> command(const QByteArray& line);
// The request for command, newline included. command holds no newline.
QByteArray requestLine(const QString& command);
// reply as one line: its newlines become spaces, and one ends it.
QByteArray replyLine(const QString& reply);

} // namespace InstanceRequest
} // namespace quorvane
