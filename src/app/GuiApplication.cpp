#include "app/GuiApplication.h"

#include "app/AppDelegate.h"
#include "app/LinuxPlatform.h"
#include "app/StatusMenu.h"
#include "app/TerminationSignals.h"
#include "app/TracingAudioEngines.h"
#include "engine/LeftoverFiles.h"
#include "platform/Paths.h"
#include "platform/linux/LocalInstanceChannel.h"

#include <QApplication>
#include <QDateTime>
#include <cstdio>

namespace quorvane {
namespace {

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
    } else {
        // Listening means this copy holds the instance lock: no other copy uses the private
        // folder, so what is there from earlier runs (killed, power lost) can go.
        for (const QString& name : removeLeftoverPrivateFiles(platform.paths->temporaryDirectory()))
            std::fprintf(stderr, "quorvane: removed %s, left by an earlier run\n",
                         qPrintable(name));
    }

    StatusMenu menu([&delegate] { delegate.showMainWindow(); },
                    [&delegate] { delegate.toggleRecording(); }, [&app] { app.quit(); });
    menu.install();
    // SIGTERM, SIGINT and SIGHUP (the end of the session) quit the event loop cleanly.
    TerminationSignals terminationSignals([&app](int) { app.quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationDidFinishLaunching();
    trace(QStringLiteral("pill-shown"));
    return app.exec();
}

} // namespace quorvane
