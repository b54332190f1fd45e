#pragma once

#include <QString>
#include <QTextStream>

namespace quorvane {

class InstanceChannel;

// The subcommands that act on the running instance: "toggle" and "paste-screenshot".
namespace RemoteCommand {

// True for the commands handed to the running instance.
bool isRemoteCommand(const QString& command);
// Sends command to the running instance; 0 when it was done, 1 with the reason on `err`
// ("Quorvane is not running." when no instance answers).
int run(InstanceChannel& channel, const QString& command, QTextStream& err);

} // namespace RemoteCommand
} // namespace quorvane
