#include "app/CommandLine.h"
#include "app/GuiApplication.h"
#include "app/LinuxPlatform.h"
#include "app/RemoteCommand.h"
#include "platform/linux/LocalInstanceChannel.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

using namespace quorvane;

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.isEmpty()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            err << "Quorvane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set.\n";
            return 1;
        }
        return runGuiApplication(argc, argv);
    }
    if (CommandLine::isHeadlessCommand(args.first())) {
        QCoreApplication app(argc, argv);
        Platform platform = makeLinuxPlatform(false);
        CommandLine cli(platform, out, err);
        return cli.run(args);
    }
    if (args.size() == 1 && RemoteCommand::isRemoteCommand(args.first())) {
        QCoreApplication app(argc, argv);
        LocalInstanceChannel channel;
        return RemoteCommand::run(channel, args.first(), err);
    }
    err << CommandLine::usage();
    return 2;
}
