#include "command/CommandRoute.h"

#include "command/CommandTexts.h"
#include "command/TerminalOutput.h"
#include "commands/RemoteVerbs.h"

#include <algorithm>

namespace quorvane::command {
namespace {

using Status = InstanceClient::Answer::Status;

Outcome answered(int status, std::string out, std::string err = {}) {
    return {Route::answered, status, std::move(out), std::move(err)};
}

// RemoteCommand::failureText.
std::string failureText(const InstanceClient::Answer& answer) {
    switch (answer.status) {
    case Status::notResponding:
        return "Quorvane is running but not responding.";
    case Status::refused:
        return "Cannot reach Quorvane: " + printable(decodeUtf8(answer.text)) + ".";
    case Status::notRunning:
    case Status::answered:
        break;
    }
    return "Quorvane is not running.";
}

// RemoteCommand::run's outcome for an answer: "ok" or "ok TEXT" is 0 (TEXT on out),
// "error TEXT" (or anything else) is 1 (TEXT on err).
Outcome report(const InstanceClient::Answer& answer) {
    if (answer.status != Status::answered)
        return answered(1, {}, failureText(answer) + "\n");
    const std::u32string reply = decodeUtf8(answer.text);
    if (reply == U"ok")
        return answered(0, {});
    if (reply.starts_with(U"ok "))
        return answered(0, printable(std::u32string_view(reply).substr(3)) + "\n");
    const std::u32string_view why =
        reply.starts_with(U"error ") ? std::u32string_view(reply).substr(6) : reply;
    return answered(1, {}, printable(why) + "\n");
}

bool isModelId(std::string_view id) {
    return std::find(modelIds.begin(), modelIds.end(), id) != modelIds.end();
}

} // namespace

Outcome route(std::span<const std::string_view> args, const Send& send) {
    if (args.empty() || (args.size() == 1 && args[0] == "--after-relaunch"))
        return {Route::app};
    const std::string_view first = args[0];
    // The microphone commands ask the sound server, which only the app's library links.
    if (first == "microphones" || first == "microphone")
        return {Route::app};
    if (first == "--help" || first == "-h" || first == "help")
        return answered(0, std::string(helpText));
    if (args.size() == 1 && first == "--version")
        return answered(0, std::string(versionText));
    if (const std::optional<std::string> request = remoteRequestFor(args))
        return report(send(*request));
    // `select` goes to the running program, which makes the choice so its windows follow;
    // with none running (or an unknown or old id) the command-line library decides.
    if (args.size() == 2 && first == "select" && isModelId(args[1])) {
        const InstanceClient::Answer answer = send("select " + std::string(args[1]));
        if (answer.status == Status::answered || answer.status == Status::notResponding)
            return report(answer);
    }
    return {Route::commands};
}

} // namespace quorvane::command
