#include "app/GuiApplication.h"

#include "app/AppDelegate.h"
#include "app/LinuxPlatform.h"
#include "app/RemoteCommand.h"
#include "app/StatusMenu.h"
#include "app/TracingAudioEngines.h"
#include "platform/linux/LocalInstanceChannel.h"
#include "platform/linux/QtMainQueue.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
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

// Asks the running instance, which holds the channel's lock, to come forward. It may be
// starting up (no socket yet) for a moment; a silent one is reported.
int handOver(InstanceChannel& channel) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int left = RemoteCommand::replyTimeoutMs - int(waited.elapsed());
        const InstanceReply reply = channel.send(QStringLiteral("activate"), std::max(left, 0));
        if (reply.status == InstanceReply::Status::answered)
            return 0;
        if (reply.status == InstanceReply::Status::notRunning && left > 0) {
            QThread::msleep(50);
            continue;
        }
        // The lock is held, so an instance runs even when its socket is missing.
        InstanceReply failed = reply;
        if (failed.status == InstanceReply::Status::notRunning)
            failed.status = InstanceReply::Status::notResponding;
        std::fprintf(stderr, "%s\n", qPrintable(RemoteCommand::failureText(failed)));
        return 1;
    }
}

} // namespace

int runGuiApplication(int argc, char** argv) {
    trace(QStringLiteral("process-start"));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // The instance that holds the channel's lock runs; a later copy hands over to it and
    // leaves without a tray icon.
    QtMainQueue channelQueue;
    LocalInstanceChannel channel(channelQueue);
    AppDelegate* running = nullptr;
    QString error;
    const bool serving = channel.listen(
        [&running](const QString& command) {
            return running ? running->handleRemoteCommand(command)
                           : QStringLiteral("error not ready");
        },
        &error);
    if (!serving && error.isEmpty())
        return handOver(channel);
    if (!serving)
        std::fprintf(stderr, "quorvane: %s; another copy may run and remote commands are off\n",
                     qPrintable(error));

    Platform platform = makeLinuxPlatform(true);
    TracingAudioEngines tracing(*platform.audioEngines, trace);
    AppDelegate delegate(qEnvironmentVariableIsEmpty("QUORVANE_TRACE")
                             ? platform.services()
                             : platform.services(&tracing));
    running = &delegate;
    struct Forget {
        AppDelegate*& delegate;
        ~Forget() { delegate = nullptr; }
    } forgetAtTheEnd{running};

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
