// The command-line library's entry point (quorvane-commands.so): every subcommand that needs
// no window, loaded by the `quorvane` command for what it does not answer itself. It loads
// Qt Core and the services the subcommands use, never Qt's widgets or a window system.
#include "commands/CommandLine.h"
#include "commands/RemoteCommand.h"
#include "composition/LinuxPlatform.h"
#include "platform/linux/posix/LocalInstanceChannel.h"
#include "platform/linux/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace quorvane;

extern "C" __attribute__((visibility("default"))) int quorvane_commands_main(int argc,
                                                                             char** argv) {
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
    if (!args.isEmpty() && CommandLine::isHeadlessCommand(args.first())) {
        QCoreApplication app(argc, argv);
        Platform platform = makeCommandLinePlatform();
        if (args.first() == QLatin1String("download"))
            platform.mainQueue = std::make_unique<QtMainQueue>(); // the transfer reports here
        QtMainQueue queue;
        LocalInstanceChannel channel(queue);
        CommandLine cli(platform, out, err, &channel);
        return cli.run(args, rawArgs);
    }
    if (const std::optional<QString> request = RemoteCommand::requestFor(args)) {
        QCoreApplication app(argc, argv);
        QtMainQueue queue;
        LocalInstanceChannel channel(queue);
        return RemoteCommand::run(channel, *request, out, err);
    }
    err << CommandLine::usage();
    return 2;
}
