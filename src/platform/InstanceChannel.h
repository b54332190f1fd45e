#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace quorvane {

// The line between the running instance and later copies of the program:
// a later copy hands its command ("activate", "toggle", ...) to the running one.
class InstanceChannel {
public:
    // Runs a command on the main thread and returns the reply ("ok" or an error text).
    using Handler = std::function<QString(const QString& command)>;
    virtual ~InstanceChannel() = default;

    // Becomes the running instance and serves commands; false when another instance
    // already serves, or with the reason in `error` when the channel cannot be opened.
    virtual bool listen(Handler handler, QString* error) = 0;
    // Sends a command to the running instance and waits for its reply; absent when no
    // instance answers within timeoutMs.
    virtual std::optional<QString> send(const QString& command, int timeoutMs) = 0;
};

} // namespace quorvane
