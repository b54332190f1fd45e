/*
 * Forwards a command word to the running instance over the channel and maps its reply to an exit
 * status.
 */
#include "app/RemoteCommand.h"

#include "platform/InstanceChannel.h"

namespace quorvane::RemoteCommand {

bool isRemoteCommand(const QString& command) {
    return command == QLatin1String("toggle") || command == QLatin1String("paste-screenshot");
}

int run(InstanceChannel& channel, const QString& command, QTextStream& err) {
    // Waits up to 3000 ms, and no reply is reported as not running. A reply of "ok" gives 0.
    // "error X" prints X, any other reply is printed whole, and both return 1.
    const auto reply = channel.send(command, 3000);
    if (!reply) {
        err << "Quorvane is not running.\n";
        return 1;
    }
    if (*reply == QLatin1String("ok"))
        return 0;
    err << (reply->startsWith(QLatin1String("error ")) ? reply->mid(6) : *reply) << "\n";
    return 1;
}

} // namespace quorvane::RemoteCommand
