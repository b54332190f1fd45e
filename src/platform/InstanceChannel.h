#pragma once

#include <QString>
#include <functional>

namespace quorvane {

// What a later copy learns when it hands a command to the running instance.
struct InstanceReply {
    enum class Status {
        answered,      // `text` is the running instance's reply
        notRunning,    // no instance holds the channel
        notResponding, // an instance holds the channel but gave no answer in time
        refused,       // the channel is not ours (folder or peer); `text` says why
    };
    Status status = Status::notRunning;
    QString text;
};

// The line between the running instance and later copies of the program:
// a later copy hands its command ("activate", "toggle", ...) to the running one.
class InstanceChannel {
public:
    // Runs a command on the main thread and returns the reply ("ok ..." or "error ...").
    using Handler = std::function<QString(const QString& command)>;
    virtual ~InstanceChannel() = default;

    // Becomes the running instance and serves commands until destroyed. False with an empty
    // `error` when another instance holds the channel; false with the reason in `error`
    // when the channel cannot be opened.
    virtual bool listen(Handler handler, QString* error) = 0;
    // Sends a command to the running instance and waits up to timeoutMs for its reply;
    // never fails otherwise: the status says what happened.
    virtual InstanceReply send(const QString& command, int timeoutMs) = 0;
};

} // namespace quorvane
