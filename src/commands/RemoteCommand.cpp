/*
 * Connects command lines to the running instance. requestFor turns Qt arguments into the request
 * text by the shared remoteVerbs rule, and run and runIfRunning send it over the InstanceChannel,
 * waiting up to replyTimeoutMs. report and failureText then turn the reply, or its absence, into
 * output and an exit status.
 */
#include "commands/RemoteCommand.h"

#include "commands/RemoteVerbs.h"
#include "commands/TerminalText.h"

#include <vector>

namespace quorvane::RemoteCommand {

std::optional<QString> requestFor(const QStringList& args) {
    // Converted to std::string so the same template the Qt-free command uses applies; e.g.
    // {"toggle"} gives "toggle", while {"toggle", "x"} gives nothing because toggle takes no
    // words.
    std::vector<std::string> words;
    for (const QString& arg : args)
        words.push_back(arg.toStdString());
    const std::optional<std::string> request =
        remoteRequestFor(std::span<const std::string>(words));
    if (!request)
        return std::nullopt;
    return QString::fromStdString(*request);
}

int run(InstanceChannel& channel, const QString& command, QTextStream& out, QTextStream& err) {
    const InstanceReply reply = channel.send(command, replyTimeoutMs);
    if (reply.status != InstanceReply::Status::answered) {
        err << failureText(reply) << "\n";
        return 1;
    }
    return report(reply.text, out, err);
}

// E.g. "ok done" prints "done" and returns 0; "error busy" prints "busy" on err and returns 1. Any
// other reply is printed whole, as an error.
int report(const QString& reply, QTextStream& out, QTextStream& err) {
    if (reply == QLatin1String("ok"))
        return 0;
    if (reply.startsWith(QLatin1String("ok "))) {
        out << TerminalText::printable(reply.mid(3)) << "\n";
        return 0;
    }
    const QString why = reply.startsWith(QLatin1String("error ")) ? reply.mid(6) : reply;
    err << TerminalText::printable(why) << "\n";
    return 1;
}

QString failureText(const InstanceReply& reply) {
    switch (reply.status) {
    case InstanceReply::Status::notResponding:
        return QStringLiteral("Quorvane is running but not responding.");
    case InstanceReply::Status::refused:
        return QStringLiteral("Cannot reach Quorvane: ") + TerminalText::printable(reply.text) +
               QLatin1Char('.');
    case InstanceReply::Status::notRunning:
    case InstanceReply::Status::answered:
        break;
    }
    // Reached for notRunning, and for answered, which run and runIfRunning never pass here.
    return QStringLiteral("Quorvane is not running.");
}

std::optional<int> runIfRunning(InstanceChannel* channel, const QString& command, QTextStream& out,
                                QTextStream& err) {
    // No channel means there is no instance to ask, so the caller acts on its own.
    if (!channel)
        return std::nullopt;
    const InstanceReply reply = channel->send(command, replyTimeoutMs);
    switch (reply.status) {
    case InstanceReply::Status::answered:
        return report(reply.text, out, err);
    case InstanceReply::Status::notResponding:
        err << failureText(reply) << "\n";
        return 1;
    // Both fall through to absent, so the caller does the work itself.
    case InstanceReply::Status::refused: // no instance of ours can run there
    case InstanceReply::Status::notRunning:
        break;
    }
    return std::nullopt;
}

} // namespace quorvane::RemoteCommand
