// The real program dictating Debian's "go forward ten meters" recording into another
// program's window: written as a sentence by default, as the recognizer's words with the
// shaping switched off, and with the user's own words from their file.
#include "ActiveWindow.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "Scripts.h"
#include "TargetWindow.h"
#include "WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <gtest/gtest.h>
#include <iostream>

using namespace quorvane;

namespace {

// Played by dictate() into the virtual microphone at 16000 Hz with one channel.
const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");

// The fixture keeps the target window that receives the paste and two child processes: app is the
// program under test, and tray is started only by the tray test.
class TextShapingRoundTripTest : public test::ReturningUserSession {
protected:
    void SetUp() override {
        ReturningUserSession::SetUp();
        // When the base set-up stopped the test early, the target is not started either.
        if (setUpStopped())
            return;
        ASSERT_TRUE(target.start());
    }
    void TearDown() override {
        // A test may leave the program, or the tray helper, running, so both are killed here; a
        // process that was never started is NotRunning and is skipped.
        for (QProcess* p : {&app, &tray}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString configFolder() const {
        // This is XDG_CONFIG_HOME from the test's environment, or HOME/.config when that is empty;
        // with HOME=/h and no XDG_CONFIG_HOME the folder is /h/.config/Quorvane.
        const QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
        return (config.isEmpty() ? env.value(QStringLiteral("HOME")) + QStringLiteral("/.config")
                                 : config) +
               QStringLiteral("/Quorvane");
    }
    // A setting in the program's own file, before it starts.
    void setBool(const QString& key, bool value) {
        // This runs before startApp, so the program finds the value when it starts.
        QSettings settings(configFolder() + QStringLiteral("/Quorvane.conf"), QSettings::IniFormat);
        settings.setValue(key, value);
        // sync writes the file now, so status reports whether the write worked.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    void writeWords(const QByteArray& text) {
        // The folder may not exist yet, and opening the file fails without it.
        ASSERT_TRUE(QDir().mkpath(configFolder()));
        QFile file(configFolder() + QStringLiteral("/replacements.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Starts quorvane as a user would, waits for its pill, and gives the target the focus.
    void startApp() {
        // The session's environment, so the program uses the same config folder that setBool and
        // writeWords wrote to.
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return test::xdotool({"search", "--onlyvisible", "--classname", "quorvane"});
            },
            10000))
            << "the pill did not appear";
        ASSERT_TRUE(test::waitUntil(test::mainWindowActive, 10000));
        // The paste goes to the focused window, so the target must hold the focus before any
        // dictation.
        ASSERT_TRUE(test::keepFocusOn(target.windowId))
            << "the target window did not keep the focus";
    }
    // One dictation of goforward.raw by the hotkey; the target's first new line, or "".
    QString dictate() {
        // Only lines the target gets after this count are searched.
        const int before = int(target.lines().size());
        // The hotkey starts dictation; each failed step returns "", which fails the test's
        // comparison.
        if (!test::xdotool({"key", "ctrl+shift+space"}))
            return {};
        // A source output appears once the program records from the microphone; playing earlier
        // would lose the start of the phrase.
        if (!test::waitUntil(
                [&] {
                    return !pulse->pactl({"list", "short", "source-outputs"}).isEmpty();
                },
                5000))
            return {};
        if (!pulse->play(kGoForward, 16000, 1) || !test::xdotool({"key", "ctrl+shift+space"}))
            return {};
        QString line;
        // The wait's result is not checked: on timeout, line stays "".
        test::waitUntil(
            [&] {
                for (const QString& l : target.lines().mid(before))
                    if (l.startsWith(QStringLiteral("text "))) {
                        line = l;
                        return true;
                    }
                return false;
            },
            15000);
        std::cout << "goforward.raw pasted: \"" << line.mid(5).toStdString() << "\"\n";
        return line;
    }

    bool preferencesShown() const {
        return !test::xdotoolOutput({"search", "--onlyvisible", "--name", "Quorvane Preferences"})
                    .isEmpty();
    }

    test::TargetWindow target;
    QProcess app, tray;
};

} // namespace

TEST_F(TextShapingRoundTripTest, ByDefaultTheBuiltInRecognizersWordsArriveAsASentence) {
    startApp();
    // The recognizer's lower-case words, with the first letter capitalized.
    EXPECT_EQ(dictate(), "text Go forward ten meters") << target.lines().join('\n').toStdString();
}

TEST_F(TextShapingRoundTripTest, WithTheShapingOffTheRecognizersOwnWordsArrive) {
    setBool(QStringLiteral("textShapingBuiltIn"), false);
    startApp();
    EXPECT_EQ(dictate(), "text go forward ten meters") << target.lines().join('\n').toStdString();
}

TEST_F(TextShapingRoundTripTest, TheUsersWordsFileReachesThePasteAndItsBadLinesStay) {
    // One comment line, two "=>" rules and one line without an arrow.
    const QByteArray words = "# mine\nforward => onward\nno arrow here\nten meters => 10 m\n";
    writeWords(words);
    startApp();
    // Both rules apply: forward becomes onward and "ten meters" becomes "10 m", and the capital G
    // stays.
    EXPECT_EQ(dictate(), "text Go onward 10 m") << target.lines().join('\n').toStdString();
    QFile file(configFolder() + QStringLiteral("/replacements.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is compared byte for byte with what writeWords wrote, bad line included.
    EXPECT_EQ(file.readAll(), words) << "reading never rewrites the file";
}

TEST_F(TextShapingRoundTripTest, ThePreferencesCommandOpensTheWindowOfTheRunningProgram) {
    startApp();
    QProcess cli;
    cli.setProcessEnvironment(env);
    // A second launch with the preferences argument must end within 10 s with code 0, and the
    // window must then show.
    cli.start(QUORVANE_PATH, {"preferences"});
    ASSERT_TRUE(cli.waitForFinished(10000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return preferencesShown(); }, 10000))
        << "no Preferences window";
}

TEST_F(TextShapingRoundTripTest, TheTrayMenusPreferencesItemOpensTheWindow) {
    tray.setProcessChannelMode(QProcess::SeparateChannels);
    // The helper prints "ready" when it is up, and a "docked " line when an icon docks in it.
    tray.start(QUORVANE_TEST_XEMBED_TRAY_PATH, {});
    ASSERT_TRUE(tray.waitForReadyRead(5000));
    ASSERT_EQ(tray.readLine().trimmed(), "ready");
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return tray.canReadLine(); }, 5000)) << "no icon docked";
    ASSERT_TRUE(tray.readLine().startsWith("docked "));
    // The window is not shown before the click, so a window that appears later comes from the
    // menu.
    EXPECT_FALSE(preferencesShown());
    // The icon sits in the tray's strip at the top-left; its menu opens on the right button.
    const auto ourWindows = [] {
        return test::xdotoolOutput({"search", "--onlyvisible", "--classname", "quorvane"})
            .split('\n')
            .size();
    };
    // Windows are counted as lines of xdotool's output; the opening menu adds one.
    const qsizetype windowsBefore = ourWindows();
    ASSERT_TRUE(test::xdotool({"mousemove", "12", "12", "click", "3"}));
    ASSERT_TRUE(test::waitUntil([&] { return ourWindows() > windowsBefore; }, 5000))
        << "the tray menu did not open";
    ASSERT_TRUE(test::xdotool({"key", "Down", "Down", "Return"})); // the second entry
    EXPECT_TRUE(test::waitUntil([&] { return preferencesShown(); }, 5000))
        << "no Preferences window";
}
