// Dictation on Plasma's Wayland session, every component real: the program under a headless
// KWin with KWin's own session bus (and its global shortcut service), a private PulseAudio
// with the virtual microphone, the built-in recognizer, and a Qt text window of another
// process. The hotkey is pressed on KWin's keyboard through fake-input by the test.
#include "CompletedOnboarding.h"
#include "KWinTestServer.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "platform/KeyEvents.h"
#include "platform/linux/kde/KWinFakeInput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace quorvane;
using test::waitUntil;

namespace {

const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
const QString kTargetTitle = QStringLiteral("Quorvane input test target");

class KWinRoundTrip : public testing::Test {
protected:
    void SetUp() override {
        if (!test::KWinTestServer::isInstalled() || !test::PulseTestServer::sessionHasPulse())
            GTEST_SKIP() << "needs kwin_wayland and the test session (scripts/test-env)";
        // The pill is a layer-shell surface and never takes the focus. The rule is for the
        // main window ("Quorvane"), which a returning user's start shows: without it the
        // paste does not reach the text window (not yet understood).
        kwin = std::make_unique<test::KWinTestServer>(true, QStringLiteral("[General]\n"
                                                                           "count=1\n"
                                                                           "rules=1\n"
                                                                           "\n"
                                                                           "[1]\n"
                                                                           "Description=pill\n"
                                                                           "title=Quorvane\n"
                                                                           "titlematch=1\n"
                                                                           "acceptfocus=false\n"
                                                                           "acceptfocusrule=2\n"));
        ASSERT_TRUE(kwin->isRunning()) << kwin->errorText().toStdString();
        pulse = std::make_unique<test::PulseTestServer>();
        ASSERT_TRUE(pulse->isRunning()) << pulse->errorText().toStdString();

        const QString socket =
            QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(kwin->socketName());
        qputenv("WAYLAND_DISPLAY", socket.toUtf8());
        qputenv("QT_QPA_PLATFORM", "wayland");
        target = std::make_unique<test::TargetWindow>();
        ASSERT_TRUE(target->start());
        keyboard = KWinFakeInput::connect();
        ASSERT_NE(keyboard, nullptr);

        env = test::windowedProgramEnvironment(home.path(), runtime.path());
        env.insert(QStringLiteral("PULSE_SERVER"), pulse->address());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), kwin->busAddress());
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QUORVANE_TRACE"), QStringLiteral("1")); // milestones on failure
        ASSERT_TRUE(test::markOnboardingComplete(env));
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(5000))
                app.kill();
            app.waitForFinished(5000);
        }
        keyboard.reset();
        target.reset();
        pulse.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("round-trip-test"));
        kwin.reset();
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("QT_QPA_PLATFORM");
    }

    // Starts quorvane as a user would; the window it shows at start takes the focus, which
    // goes back to the text window.
    void startApp() {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUORVANE_PATH), {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(waitUntil(
            [&] {
                return QFile::exists(runtime.path() + QStringLiteral("/quorvane/instance.sock"));
            },
            10000))
            << "no instance socket";
        ASSERT_TRUE(waitUntil([&] { return shortcutsActive(); }, 10000))
            << "the program did not register its shortcuts with KWin";
        ASSERT_TRUE(focusTarget());
    }
    // True once the program's shortcuts are active in KWin's shortcut service.
    bool shortcutsActive() {
        QDBusConnection bus =
            QDBusConnection::connectToBus(kwin->busAddress(), QStringLiteral("round-trip-test"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/quorvane"),
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("isActive"));
        const QDBusMessage reply = bus.call(message, QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }
    // Gives the text window the focus and waits until it has it.
    bool focusTarget() {
        const int from = int(target->lines().size());
        // A plain key reaching the window shows it has the focus.
        const QString typed = QStringLiteral("key %1 0").arg(int(Qt::Key_I));
        return waitUntil(
                   [&] {
                       if (!kwin->activateWindow(kTargetTitle))
                           return false;
                       keyboard->postKeyPair(KEY_I, {});
                       return target->waitForLine(typed, from, 300) >= 0;
                   },
                   10000) &&
               target->ask(QStringLiteral("clear"), QStringLiteral("cleared")) ==
                   QStringLiteral("cleared");
    }
    bool waitForCapture() {
        return waitUntil(
            [&] {
                return !pulse
                            ->pactl({QStringLiteral("list"), QStringLiteral("short"),
                                     QStringLiteral("source-outputs")})
                            .isEmpty();
            },
            5000);
    }

    std::unique_ptr<test::KWinTestServer> kwin;
    std::unique_ptr<test::PulseTestServer> pulse;
    std::unique_ptr<test::TargetWindow> target;
    std::unique_ptr<KWinFakeInput> keyboard;
    QTemporaryDir home, runtime;
    QProcessEnvironment env;
    QProcess app;
};

TEST_F(KWinRoundTrip, TheShortcutDictatesIntoTheFocusedWindow) {
    startApp();
    const int before = int(target->lines().size());
    ASSERT_TRUE(keyboard->postKeyPair(KEY_SPACE, Modifier::ctrl | Modifier::shift));
    ASSERT_TRUE(waitForCapture()) << "the shortcut did not start a recording";
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    ASSERT_TRUE(keyboard->postKeyPair(KEY_SPACE, Modifier::ctrl | Modifier::shift));
    EXPECT_GE(target->waitForLine(QStringLiteral("text Go forward ten meters"), before, 15000), 0)
        << target->lines().mid(before).join(QLatin1Char('\n')).toStdString();
    // The shortcut itself never reached the window.
    for (const QString& line : target->lines().mid(before))
        EXPECT_FALSE(line.startsWith(QLatin1String("key 32 "))) << line.toStdString();
}

} // namespace

namespace {

// Hold to talk with Plasma's global shortcut: its press starts, its release stops; a tap of
// 0.1 s pastes nothing.
TEST_F(KWinRoundTrip, HoldingTheShortcutDictatesUntilItsRelease) {
    QSettings settings(env.value(QStringLiteral("XDG_CONFIG_HOME")) +
                           QStringLiteral("/Quorvane/Quorvane.conf"),
                       QSettings::IniFormat);
    settings.setValue(QStringLiteral("holdToTalk"), true);
    settings.sync();
    startApp();
    const auto dictationStreams = [&] {
        return int(pulse->pactl({QStringLiteral("list"), QStringLiteral("source-outputs")})
                       .count(QStringLiteral("media.name = \"Dictation\"")));
    };
    const Modifiers chord = Modifier::ctrl | Modifier::shift;
    const int before = int(target->lines().size());
    ASSERT_TRUE(keyboard->pressKeys(KEY_SPACE, chord));
    ASSERT_TRUE(waitUntil([&] { return dictationStreams() == 1; }, 5000))
        << "the press did not start a recording";
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    EXPECT_EQ(dictationStreams(), 1) << "still recording while held";
    ASSERT_TRUE(keyboard->releaseKeys(KEY_SPACE, chord));
    EXPECT_GE(target->waitForLine(QStringLiteral("text Go forward ten meters"), before, 15000), 0)
        << target->lines().mid(before).join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(target->ask(QStringLiteral("clear"), QStringLiteral("cleared")) ==
                QStringLiteral("cleared"));
    const int afterClear = int(target->lines().size());
    ASSERT_TRUE(keyboard->pressKeys(KEY_SPACE, chord));
    waitUntil([] { return false; }, 100);
    ASSERT_TRUE(keyboard->releaseKeys(KEY_SPACE, chord));
    waitUntil([] { return false; }, 2500); // time for a paste that must not come
    EXPECT_EQ(dictationStreams(), 0);
    EXPECT_TRUE(target->lines().mid(afterClear).filter(QStringLiteral("text ")).isEmpty())
        << target->lines().mid(afterClear).join(QLatin1Char('\n')).toStdString();
}

} // namespace
