#include "app/CommandLine.h"
#include "app/GuiApplication.h"
#include "app/LinuxPlatform.h"
#include "app/RemoteCommand.h"
#include "platform/linux/LocalInstanceChannel.h"
#include "platform/linux/QtMainQueue.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QStringList args;
    QList<QByteArray> rawArgs; // as given: file names are opened by these bytes
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
        rawArgs << QByteArray(argv[i]);
    }

    QTextStream out(stdout);
    QTextStream err(stderr);
    const bool afterRelaunch = args == QStringList{QStringLiteral("--after-relaunch")};
    if (args.isEmpty() || afterRelaunch) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            err << "Quorvane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set.\n";
            return 1;
        }
        return runGuiApplication(argc, argv, afterRelaunch);
    }
    if (CommandLine::isHeadlessCommand(args.first())) {
        QCoreApplication app(argc, argv);
        Platform platform = makeLinuxPlatform(false);
        if (args.first() == QLatin1String("download"))
            platform.mainQueue = std::make_unique<QtMainQueue>(); // the transfer reports here
        QtMainQueue queue;
        LocalInstanceChannel channel(queue);
        CommandLine cli(platform, out, err, &channel);
        return cli.run(args, rawArgs);
    }
    if (args.size() == 1 && RemoteCommand::isRemoteCommand(args.first())) {
        QCoreApplication app(argc, argv);
        QtMainQueue queue;
        LocalInstanceChannel channel(queue);
        return RemoteCommand::run(channel, args.first(), out, err);
    }
    err << CommandLine::usage();
    return 2;
}
