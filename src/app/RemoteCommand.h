#pragma once

#include "platform/InstanceChannel.h"

#include <QString>
#include <QTextStream>

namespace quorvane {

// The subcommands that act on the running instance: "toggle", "start", "stop", "cancel",
// "paste-screenshot" and "preferences".
namespace RemoteCommand {

// How long a later copy waits for the running instance's answer.
inline constexpr int replyTimeoutMs = 3000;

// True for the commands handed to the running instance.
bool isRemoteCommand(const QString& command);
// Sends command to the running instance. 0 when it was done (what it did, if it says, on
// `out`); 1 with the reason on `err`.
int run(InstanceChannel& channel, const QString& command, QTextStream& out, QTextStream& err);
// Writes an answered reply: "ok" or "ok TEXT" gives 0 (TEXT on `out`), "error TEXT" gives 1
// (TEXT on `err`). The reply's control characters are shown escaped.
int report(const QString& reply, QTextStream& out, QTextStream& err);
// The sentence for a reply that never came: not running, not responding, or refused.
QString failureText(const InstanceReply& reply);

} // namespace RemoteCommand
} // namespace quorvane
