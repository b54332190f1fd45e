// Dictation into terminal emulators, which do not paste with Ctrl+V: the real program, the
// private PulseAudio with the virtual microphone, the built-in recognizer, and real terminals
// under Xvfb and openbox. Each terminal runs a raw-mode shell that copies the first bytes it is
// typed into a file, so only the dictated text itself, pasted as text, fills it (Ctrl+V would
// arrive as the single byte ^V and leave the file short).
#include "ActiveWindow.h"
#include "CompletedOnboarding.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "TargetWindow.h"
#include "WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace quorvane;

namespace {

const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
const QByteArray kSpoken = "Go forward ten meters";

struct Terminal {
    const char* program;
    // The arguments that title the window and run `script`.
    std::function<QStringList(const QString& title, const QString& script)> arguments;
};

void PrintTo(const Terminal& terminal, std::ostream* out) {
    *out << terminal.program;
}

class TerminalPasteTest : public test::ReturningUserSession {
protected:
    void SetUp() override {
        ReturningUserSession::SetUp();
        if (setUpStopped())
            return;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return QFile::exists(runtime.path() + "/quorvane/instance.sock") &&
                       test::xdotool({"search", "--onlyvisible", "--classname", "quorvane"});
            },
            10000))
            << "the program did not come up";
        // A start shows the main window with the focus; the dictations below go elsewhere.
        ASSERT_TRUE(test::waitUntil(test::mainWindowActive, 10000))
            << "the main window did not come up focused";
    }
    void TearDown() override {
        for (QProcess* process : {&terminal, &app}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    int runCli(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QUORVANE_PATH, args);
        p.waitForFinished(20000);
        return p.exitCode();
    }

    // Starts the terminal on a raw-mode shell that writes the first characters typed into
    // `out`, activates it, dictates by `quorvane toggle`, and returns what the file holds.
    QByteArray dictateInto(const Terminal& t, const QString& out) {
        const QString title = QStringLiteral("quorvane-terminal-%1").arg(t.program);
        // Raw mode: no line editing, so every byte typed or pasted reaches the file as is.
        const QString script = QStringLiteral("stty raw -echo; head -c %1 > '%2'; sleep 30")
                                   .arg(kSpoken.size())
                                   .arg(out);
        terminal.setProcessEnvironment(env);
        terminal.start(QStandardPaths::findExecutable(t.program), t.arguments(title, script));
        if (!terminal.waitForStarted(5000)) {
            ADD_FAILURE() << t.program << " did not start";
            return {};
        }
        QString window;
        test::waitUntil(
            [&] {
                window =
                    test::xdotoolOutput({"search", "--onlyvisible", "--name", "^" + title + "$"})
                        .section('\n', 0, 0);
                return !window.isEmpty();
            },
            10000);
        if (window.isEmpty() || !test::xdotool({"windowactivate", "--sync", window})) {
            ADD_FAILURE() << "no window of " << t.program;
            return {};
        }
        // The shell is in raw mode once the file exists (head created it).
        if (!test::waitUntil([&] { return QFile::exists(out); }, 10000)) {
            ADD_FAILURE() << "the shell in " << t.program << " did not start";
            return {};
        }
        if (runCli({"toggle"}) != 0 ||
            !test::waitUntil(
                [&] {
                    return !pulse->pactl({"list", "short", "source-outputs"}).isEmpty();
                },
                5000) ||
            !pulse->play(kGoForward, 16000, 1) || runCli({"toggle"}) != 0) {
            ADD_FAILURE() << "the dictation did not run";
            return {};
        }
        QFile file(out);
        test::waitUntil([&] { return QFileInfo(out).size() >= kSpoken.size(); }, 15000);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir files;
    QProcess app, terminal;
};

// The terminals, each with the paste key it answers to.
const Terminal kTerminals[] = {
    // xterm pastes the primary selection with Shift+Insert.
    {"xterm",
     [](const QString& title, const QString& script) {
         return QStringList{"-T", title, "-e", "sh", "-c", script};
     }},
    // LXTerminal (VTE) pastes the clipboard with Ctrl+Shift+V.
    {"lxterminal",
     [](const QString& title, const QString& script) {
         return QStringList{"--no-remote", "-t", title, "-e", "sh -c \"" + script + "\""};
     }},
    // rxvt-unicode, like xterm, pastes the primary selection with Shift+Insert.
    {"urxvt",
     [](const QString& title, const QString& script) {
         return QStringList{"-title", title, "-e", "sh", "-c", script};
     }},
};

class TerminalPaste : public TerminalPasteTest, public testing::WithParamInterface<Terminal> {};

TEST_P(TerminalPaste, DictationLandsAsText) {
    EXPECT_EQ(dictateInto(GetParam(), files.path() + "/typed"), kSpoken);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPaste, testing::ValuesIn(kTerminals),
                         [](const testing::TestParamInfo<Terminal>& info) {
                             return std::string(info.param.program);
                         });

} // namespace
