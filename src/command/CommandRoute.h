#pragma once

#include "platform/linux/posix/InstanceClient.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::command {

// Where a command line goes: answered by the `quorvane` command itself (the subcommands
// that only talk to the running program or only print), or handed to one of the program's
// libraries with the process as it is.
enum class Route {
    answered, // status, out and err hold the whole result
    commands, // the command-line library: every other subcommand and every usage error
    app,      // the desktop app's library: no subcommand, --after-relaunch, and the
              // microphone commands (which need the sound server it links)
};

struct Outcome {
    Route route = Route::commands;
    int status = 0;
    std::string out, err;
};

// Hands a request to the running program and waits for its reply.
using Send = std::function<InstanceClient::Answer(std::string_view request)>;

// What to do with args (the command line without the program name). send is called only
// for the subcommands answered here; their output and exit status are the command-line
// library's.
Outcome route(std::span<const std::string_view> args, const Send& send);

} // namespace quorvane::command
