#include "app/GuiApplication.h"

#include "app/AppDelegate.h"
#include "app/LinuxPlatform.h"
#include "app/StatusMenu.h"
#include "app/TracingAudioEngines.h"
#include "platform/linux/LocalInstanceChannel.h"

#include <QApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane {
namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (the end of the session) quit the event loop cleanly.
void installTerminationHandlers(QApplication& app) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

// With QUORVANE_TRACE set, milestones go to standard error with the wall-clock time in
// milliseconds, for latency measurements.
void trace(const QString& event) {
    static const bool enabled = !qEnvironmentVariableIsEmpty("QUORVANE_TRACE");
    if (enabled)
        std::fprintf(stderr, "quorvane-trace %lld %s\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                     qPrintable(event));
}

} // namespace

int runGuiApplication(int argc, char** argv) {
    trace(QStringLiteral("process-start"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // A second copy hands over to the first and leaves without a tray icon.
    LocalInstanceChannel channel;
    if (channel.send(QStringLiteral("activate"), 1000))
        return 0;

    Platform platform = makeLinuxPlatform(true);
    TracingAudioEngines tracing(*platform.audioEngines, trace);
    AppDelegate delegate(qEnvironmentVariableIsEmpty("QUORVANE_TRACE")
                             ? platform.services()
                             : platform.services(&tracing));
    QString error;
    if (!channel.listen(
            [&delegate](const QString& command) { return delegate.handleRemoteCommand(command); },
            &error)) {
        if (error.isEmpty()) // another copy won the race
            return channel.send(QStringLiteral("activate"), 1000) ? 0 : 1;
        std::fprintf(stderr, "quorvane: %s; remote commands are off\n", qPrintable(error));
    }

    StatusMenu menu([&delegate] { delegate.showMainWindow(); },
                    [&delegate] { delegate.toggleRecording(); }, [&app] { app.quit(); });
    menu.install();
    installTerminationHandlers(app);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationDidFinishLaunching();
    trace(QStringLiteral("pill-shown"));
    return app.exec();
}

} // namespace quorvane
