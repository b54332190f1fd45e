// The main window of the real program under Xvfb and openbox: opened from the tray menu and
// by a second start, mapped and focused; its model pop-up choosing the model the next
// dictation uses; its microphone row following the sound server.
#include "CompletedOnboarding.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "Scripts.h"
#include "TargetWindow.h"
#include "WaitUntil.h"
#include "WhisperModelWriter.h"
#include "models/ModelRuntimes.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quorvane;

namespace {

const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

// Runs xdotool; its standard output, trimmed; empty when it failed.
QString xdo(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class MainWindowX11Test : public test::ReturningUserSession {
protected:
    void SetUp() override {
        // No session bus: the tray, if any, is the XEmbed one below.
        ReturningUserSession::SetUp();
        if (setUpStopped())
            return;
        ASSERT_TRUE(target.start());
    }
    void TearDown() override {
        for (QProcess* p : {&app, &tray}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Starts quorvane and waits for its main window, which a start shows focused.
    void startApp() {
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil([&] { return !mainWindow().isEmpty(); }, 10000))
            << "the main window did not appear";
        ASSERT_TRUE(test::waitUntil([&] { return isActive(mainWindow()); }, 5000))
            << "the main window did not get the focus";
    }
    // The mapped main window (the program's 760 x 650 window); empty when none is mapped.
    QString mainWindow() {
        for (const QString& id : xdo({"search", "--onlyvisible", "--name", "^Quorvane$"})
                                     .split('\n', Qt::SkipEmptyParts)) {
            if (xdo({"getwindowgeometry", id}).contains("Geometry: 760x650"))
                return id;
        }
        return {};
    }
    bool isActive(const QString& window) {
        return !window.isEmpty() && xdo({"getactivewindow"}) == window;
    }
    void focusTarget() {
        ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", QString::number(target.windowId)}));
        ASSERT_TRUE(isActive(QString::number(target.windowId)));
    }
    // Closes the focused main window as a user does (openbox: Alt+F4); it only hides.
    void closeMainWindow() {
        const QString window = mainWindow();
        ASSERT_TRUE(isActive(window));
        ASSERT_TRUE(test::xdotool({"key", "alt+F4"}));
        ASSERT_TRUE(test::waitUntil([&] { return mainWindow().isEmpty(); }, 5000));
        EXPECT_EQ(app.state(), QProcess::Running);
    }
    int secondStart() {
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QUORVANE_PATH, {});
        if (!second.waitForFinished(10000))
            return -1;
        return second.exitCode();
    }
    // The colour of one point of the main window, in its own Qt coordinates.
    QColor pixel(const QString& window, int x, int y) {
        const QImage image = QGuiApplication::primaryScreen()
                                 ->grabWindow(window.toULongLong(), x, y, 1, 1)
                                 .toImage();
        return image.isNull() ? QColor() : image.pixelColor(0, 0);
    }
    // The microphone row's dot, measured from the window's top-left: the card at (404, 204),
    // the row at (18, 112) in it, the dot at (154, 11, 8, 8) in the row, y from the bottom.
    QColor microphoneDot(const QString& window) {
        return pixel(window, 404 + 18 + 154 + 4, 650 - (204 + 112 + 11 + 4));
    }
    static bool isRed(const QColor& c) { return c.red() > 200 && c.green() < 120; }
    static bool isGreen(const QColor& c) { return c.green() > 160 && c.red() < 120; }
    QString storedSettings() {
        QString all;
        QDirIterator it(home.path() + "/.config", {"*.conf", "*.ini"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    test::TargetWindow target;
    QProcess app, tray;
};

} // namespace

TEST_F(MainWindowX11Test, ASecondStartBringsTheMainWindowForwardFocused) {
    startApp();
    const QString window = mainWindow();
    focusTarget();
    EXPECT_EQ(secondStart(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return isActive(window); }, 3000))
        << "behind another window: raised and focused";

    closeMainWindow();
    focusTarget();
    EXPECT_EQ(secondStart(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return isActive(mainWindow()); }, 3000))
        << "closed: mapped again and focused";
}

TEST_F(MainWindowX11Test, TheTrayMenuOpensTheMainWindow) {
    tray.setProcessChannelMode(QProcess::SeparateChannels);
    tray.start(QUORVANE_TEST_XEMBED_TRAY_PATH, {});
    ASSERT_TRUE(tray.waitForReadyRead(5000));
    ASSERT_EQ(tray.readLine().trimmed(), "ready");
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return tray.canReadLine(); }, 5000)) << "no icon docked";
    ASSERT_TRUE(tray.readLine().startsWith("docked "));
    closeMainWindow();
    focusTarget();

    // The icon sits in the tray's strip at the top-left; its menu opens on the right button.
    const int windowsBefore =
        xdo({"search", "--onlyvisible", "--classname", "quorvane"}).split('\n').size();
    ASSERT_TRUE(test::xdotool({"mousemove", "12", "12", "click", "3"}));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return xdo({"search", "--onlyvisible", "--classname", "quorvane"}).split('\n').size() >
                   windowsBefore;
        },
        5000))
        << "the tray menu did not open";
    ASSERT_TRUE(test::xdotool({"key", "Down", "Return"})); // "Open Quorvane", the first entry
    EXPECT_TRUE(test::waitUntil([&] { return isActive(mainWindow()); }, 3000));
}

TEST_F(MainWindowX11Test, AModelPickedInThePopUpIsStoredAndUsedByTheNextDictation) {
    if (!WhisperRuntime::isBuiltIn())
        GTEST_SKIP() << "built without whisper.cpp";
    // Whisper Tiny, downloaded (a file of random weights; whisper.cpp is built in): the last
    // model the pop-up lets the user choose.
    const QString models = home.path() + "/.local/share/Quorvane/Models";
    QDir().mkpath(models);
    QString error;
    ASSERT_TRUE(test::writeWhisperModel(models + "/ggml-tiny.en-q5_1.bin",
                                        test::WhisperModelShape::tiny(), 5, &error))
        << error.toStdString();
    startApp();
    const QString window = mainWindow();

    // The pop-up: (24, 31, 412, 34) in the model card at (28, 66), y from the bottom.
    const int x = 28 + 24 + 100, y = 650 - (66 + 31 + 17);
    const int windowsBefore =
        xdo({"search", "--onlyvisible", "--classname", "quorvane"}).split('\n').size();
    ASSERT_TRUE(test::xdotool(
        {"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"}));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return xdo({"search", "--onlyvisible", "--classname", "quorvane"}).split('\n').size() >
                   windowsBefore;
        },
        5000))
        << "the list did not open";
    // The list finds an entry by its first letters, as it does for a user typing.
    ASSERT_TRUE(test::xdotool({"type", "--delay", "20", "Whisper Tiny"}));
    ASSERT_TRUE(test::xdotool({"key", "Return"}));
    ASSERT_TRUE(test::waitUntil(
        [&] { return storedSettings().contains("selectedSTTModelID=whisper-tiny-en-q5"); }, 5000))
        << storedSettings().toStdString();

    focusTarget();
    const int before = target.lines().size();
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return !pulse->pactl({"list", "short", "source-outputs"}).isEmpty();
        },
        5000));
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    ASSERT_TRUE(test::xdotool({"key", "ctrl+shift+space"}));
    // The model's words mean nothing, but they are words: whisper.cpp ran in the program
    // and its text was pasted.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QStringList lines = target.lines().mid(before);
            return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
                return line.startsWith("text ") && line.size() > 5;
            });
        },
        60000))
        << target.lines().join('\n').toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(MainWindowX11Test, TheMicrophoneRowFollowsTheSoundServerWithinOnePoll) {
    startApp();
    const QString window = mainWindow();
    ASSERT_TRUE(test::waitUntil([&] { return isGreen(microphoneDot(window)); }, 3000))
        << microphoneDot(window).name().toStdString();

    const int module = pulse->moduleIndex("module-remap-source");
    ASSERT_GE(module, 0);
    bool ok = false;
    pulse->pactl({"unload-module", QString::number(module)}, &ok);
    ASSERT_TRUE(ok);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return isRed(microphoneDot(window)); }, 4000))
        << microphoneDot(window).name().toStdString();
    EXPECT_LE(clock.elapsed(), 2500) << "one 2 s poll and a little";

    pulse->pactl({"load-module", "module-remap-source", "source_name=quorvane_mic",
                  "master=quorvane_feed.monitor"},
                 &ok);
    ASSERT_TRUE(ok);
    clock.restart();
    ASSERT_TRUE(test::waitUntil([&] { return isGreen(microphoneDot(window)); }, 4000))
        << microphoneDot(window).name().toStdString();
    EXPECT_LE(clock.elapsed(), 2500);
}

TEST_F(MainWindowX11Test, DraggingTheBackgroundMovesTheWindow) {
    startApp();
    const QString window = mainWindow();
    auto position = [&] {
        return xdo({"getwindowgeometry", window}).section('\n', 1, 1).trimmed();
    };
    const QString before = position();
    // A point of the background between the header and the hotkey card.
    ASSERT_TRUE(test::xdotool({"mousemove", "--window", window, "380", "120", "mousedown", "1"}));
    // The window manager takes the move over once the program asks it to, which on a busy
    // machine can be after the first steps: the hand keeps dragging, as a user's would, until
    // the window follows or three seconds have gone.
    QElapsedTimer dragging;
    dragging.start();
    bool moved = false;
    for (int step = 0; !moved && dragging.elapsed() < 3000; ++step) {
        const QString dx = step % 2 ? QStringLiteral("-20") : QStringLiteral("30");
        ASSERT_TRUE(test::xdotool({"mousemove_relative", "--sync", "--", dx, "20"}));
        moved = test::waitUntil([&] { return position() != before; }, 100);
    }
    ASSERT_TRUE(test::xdotool({"mouseup", "1"}));
    EXPECT_TRUE(moved || test::waitUntil([&] { return position() != before; }, 1000))
        << before.toStdString();
}
