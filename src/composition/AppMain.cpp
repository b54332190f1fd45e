// The desktop app's entry point (quorvane-app.so), loaded by the `quorvane` command when it
// is run without a subcommand (or with --after-relaunch), and for the microphone commands,
// which ask the sound server that only this library links.
#include "commands/CommandLine.h"
#include "composition/GuiApplication.h"
#include "composition/LinuxPlatform.h"
#include "platform/linux/posix/LocalInstanceChannel.h"
#include "platform/linux/pulseaudio/PulseAudioEngineFactory.h"
#include "platform/linux/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <cstring>

using namespace quorvane;

namespace {

// `microphones` and `microphone NAME|default`, as the command-line library runs its commands.
int runMicrophoneCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args;
    QList<QByteArray> rawArgs;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
        rawArgs << QByteArray(argv[i]);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    Platform platform = makeCommandLinePlatform();
    platform.audioEngines = std::make_unique<PulseAudioEngineFactory>();
    QtMainQueue queue;
    LocalInstanceChannel channel(queue);
    CommandLine cli(platform, out, err, &channel);
    return cli.run(args, rawArgs);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int quorvane_app_main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    if (argc >= 2 &&
        (std::strcmp(argv[1], "microphones") == 0 || std::strcmp(argv[1], "microphone") == 0))
        return runMicrophoneCommand(argc, argv);
    const bool afterRelaunch = argc == 2 && std::strcmp(argv[1], "--after-relaunch") == 0;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Quorvane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set.\n",
                   stderr);
        return 1;
    }
    return runGuiApplication(argc, argv, afterRelaunch);
}
