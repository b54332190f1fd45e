#pragma once

#include "commands/RemoteVerbs.h"
#include "platform/InstanceChannel.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

namespace quorvane {

// The subcommands that act on the running instance (RemoteVerbs.h), as the command-line
// library runs them; the `quorvane` command runs them by the same rules without Qt.
namespace RemoteCommand {

// How long a later copy waits for the running instance's answer.
inline constexpr int replyTimeoutMs = remoteReplyTimeoutMs;

// The request for a command line (without the program name) that names a subcommand of
// remoteVerbs with its arguments; absent otherwise.
std::optional<QString> requestFor(const QStringList& args);
// Sends command to the running instance. 0 when it was done (what it did, if it says, on
// `out`); 1 with the reason on `err`.
int run(InstanceChannel& channel, const QString& command, QTextStream& out, QTextStream& err);
// Writes an answered reply: "ok" or "ok TEXT" gives 0 (TEXT on `out`), "error TEXT" gives 1
// (TEXT on `err`). The reply's control characters are shown escaped.
int report(const QString& reply, QTextStream& out, QTextStream& err);
// The sentence for a reply that never came: not running, not responding, or refused.
QString failureText(const InstanceReply& reply);
// For the commands a running instance carries out itself so its windows follow, and this
// copy otherwise: sends command when there is a channel and reports the outcome as run()
// does when the instance answered or did not answer in time. Absent when no instance of
// ours runs (or none could run there), so this copy does it.
std::optional<int> runIfRunning(InstanceChannel* channel, const QString& command, QTextStream& out,
                                QTextStream& err);

} // namespace RemoteCommand
} // namespace quorvane
