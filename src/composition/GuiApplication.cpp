#include "composition/GuiApplication.h"

#include "app/AppDelegate.h"
#include "app/StatusMenu.h"
#include "commands/RemoteCommand.h"
#include "commands/TerminationSignals.h"
#include "composition/LinuxPlatform.h"
#include "composition/TracingAudioEngines.h"
#include "composition/TracingServices.h"
#include "engine/LeftoverFiles.h"
#include "platform/Paths.h"
#include "platform/linux/SessionKind.h"
#include "platform/linux/posix/LocalInstanceChannel.h"
#include "platform/linux/qt/QtMainQueue.h"
#include "platform/linux/wayland/LayerShellPanels.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace quorvane {
namespace {

constexpr int kTrimAfterStartMs = 1000;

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

int runGuiApplication(int argc, char** argv, bool afterRelaunch) {
    trace(QStringLiteral("process-start"));
    // Blocks of 128 KiB and more get mappings of their own, returned when freed. Left to
    // itself, malloc raises that bound to the largest such block freed so far (up to
    // 32 MiB), and with it the free space it keeps on top of each thread's arena, which
    // malloc_trim does not return: after a model was freed, tens of MB stayed resident.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The session decides once which window system Qt speaks and which bindings are made.
    const SessionEnvironment session = readSessionEnvironment();
    const SessionKind sessionKind = detectSessionKind(session);
    const QString qtPlatform = qtPlatformFor(sessionKind, session);
    if (!qtPlatform.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qtPlatform.toLatin1());
    trace(QStringLiteral("session ") + sessionKindName(sessionKind));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    // The instance that holds the channel's lock runs; a later copy hands over to it and
    // leaves without a tray icon.
    QtMainQueue channelQueue;
    LocalInstanceChannel channel(channelQueue);
    AppDelegate* running = nullptr;
    QString error;
    const auto handler = [&running](const QString& command) {
        return running ? running->handleRemoteCommand(command) : QStringLiteral("error not ready");
    };
    // A copy that gave up on a busy instance said so; once the instance runs again, only
    // bringing the main window forward is still welcome (a late toggle is not).
    channel.setRunsWhenAbandoned(
        [](const QString& command) { return command == QLatin1String("activate"); });
    bool serving = channel.listen(handler, &error);
    if (afterRelaunch && !serving && error.isEmpty()) {
        // The copy that started us quits 0.6 s after; its lock goes with it.
        QElapsedTimer waited;
        waited.start();
        while (!serving && error.isEmpty() && waited.elapsed() < 10000) {
            QThread::msleep(50);
            serving = channel.listen(handler, &error);
        }
    }
    if (!serving && error.isEmpty())
        return handOver(channel);
    if (!serving)
        std::fprintf(stderr, "quorvane: %s; another copy may run and remote commands are off\n",
                     qPrintable(error));

    Platform platform = makeLinuxPlatform(true, &session);
    // On Wayland the floating panels go on the overlay layer where the compositor has one.
    std::unique_ptr<LayerShellPanels> overlayPanels;
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        overlayPanels = LayerShellPanels::create();
        if (overlayPanels)
            overlayPanels->watchApplication();
    }
    // With QUORVANE_TRACE, the services a dictation passes through announce its stages.
    TracingAudioEngines tracingAudio(*platform.audioEngines, trace);
    TracingKeyEvents tracingKeys(*platform.keyEvents, trace);
    TracingPasteboard tracingPasteboard(*platform.pasteboard, trace);
    TracingSpeechRecognizers tracingRecognizers(*platform.recognizers, trace);
    const bool tracing = !qEnvironmentVariableIsEmpty("QUORVANE_TRACE");
    AppServices services = appServices(platform, tracing ? &tracingAudio : nullptr);
    AppDelegate delegate(
        !tracing ? services
                 : AppServices{services.mainQueue, services.clock, services.userDefaults,
                               services.paths, services.processRunner, tracingRecognizers,
                               services.audioEngines, services.authorization, tracingKeys,
                               services.workspace, tracingPasteboard, services.screens,
                               services.loginItems, services.downloader});
    running = &delegate;
    // Leaving ends the event loop without closing the windows first (QGuiApplication::quit
    // closes them): quitting in the middle of the onboarding must not count as finishing it.
    const auto leave = [] { QCoreApplication::exit(0); };
    delegate.onQuitRequested = leave;
    struct Forget {
        AppDelegate*& delegate;
        ~Forget() { delegate = nullptr; }
    } forgetAtTheEnd{running};
    if (serving) {
        // Serving means this copy holds the instance lock: no other copy uses the private
        // folder, so what is there from earlier runs (killed, power lost) can go.
        for (const QString& name : removeLeftoverPrivateFiles(platform.paths->temporaryDirectory()))
            std::fprintf(stderr, "quorvane: removed %s, left by an earlier run\n",
                         qPrintable(name));
    }

    StatusMenu menu([&delegate] { delegate.showMainWindow(); },
                    [&delegate] { delegate.toggleRecording(); }, leave);
    menu.onPreferences = [&delegate] { delegate.showPreferences(); };
    menu.install();
    // SIGTERM, SIGINT and SIGHUP (the end of the session) quit the event loop cleanly.
    TerminationSignals terminationSignals([leave](int) { leave(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app,
                     [&delegate] { delegate.applicationWillTerminate(); });

    delegate.applicationDidFinishLaunching();
    trace(QStringLiteral("pill-shown"));
    // Starting up (the windows, Qt's plugins, fonts) leaves many small freed blocks behind;
    // once the first frames are drawn they go back to the system, as after a recognizer
    // model is unloaded.
    QTimer::singleShot(kTrimAfterStartMs, &app, [] { ::malloc_trim(0); });
    return app.exec();
}

} // namespace quorvane
