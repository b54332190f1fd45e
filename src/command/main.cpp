// The `quorvane` command. The subcommands that only talk to the running program or only
// print are answered here, with nothing but the C++ library loaded; every other command line
// loads the library of the program that runs it (the command-line library, or the desktop
// app) from lib/quorvane beside this program's folder, in this same process.
#include "command/CommandRoute.h"
#include "command/ProgramLibrary.h"
#include "command/TerminalOutput.h"
#include "commands/RemoteVerbs.h"
#include "platform/linux/posix/InstanceClient.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

// Our standard output and error may be pipes nobody reads any more (a closed terminal, a
// launcher that has gone, `| head`), and the instance and the command line write to sockets
// and to the pipes of the programs they run. A write there must fail, not end the program
// (a download half done, a running instance). A handler rather than SIG_IGN, so the programs
// we start get the default back at exec.
void surviveClosedPipes() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGPIPE, &action, nullptr) != 0)
        std::fprintf(stderr, "quorvane: cannot handle SIGPIPE: %s\n", std::strerror(errno));
}

} // namespace

int main(int argc, char** argv) {
    surviveClosedPipes();
    // The system's messages (a refusal's reason) in the user's language, as Qt would set up.
    std::setlocale(LC_ALL, "");
    // The arguments as the program's libraries read them (UTF-8, malformed bytes replaced).
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.push_back(command::encodeUtf8(command::decodeUtf8(argv[i])));
    const std::vector<std::string_view> args(words.begin(), words.end());
    const std::string folder = InstanceClient::defaultFolder();
    const command::Outcome outcome = command::route(args, [&folder](std::string_view request) {
        return InstanceClient::send(folder, request, remoteReplyTimeoutMs);
    });
    switch (outcome.route) {
    case command::Route::answered:
        std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
        std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
        return outcome.status;
    case command::Route::commands:
        return command::runProgramLibrary(command::ProgramLibrary::commands, argc, argv);
    case command::Route::app:
        break;
    }
    return command::runProgramLibrary(command::ProgramLibrary::app, argc, argv);
}
