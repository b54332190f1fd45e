// The dictation verbs (start, stop, cancel), hold-to-talk on a real key grab, the chosen
// microphone and the clipboard hint, with the real program, a real text window, Xvfb with
// openbox, xdotool and a private PulseAudio.
#include "ActiveWindow.h"
#include "ProgramEnvironment.h"
#include "PulseTestServer.h"
#include "ReturningUserSession.h"
#include "TargetWindow.h"
#include "WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const QString kGoForward = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
const QString kWords = QStringLiteral("text Go forward ten meters"); // shaped: a capital

struct Answer {
    int status = -1;
    QString out, err;
};

class DictationVerbsTest : public test::ReturningUserSession {
protected:
    void SetUp() override {
        ReturningUserSession::SetUp();
        if (setUpStopped())
            return;
        ASSERT_TRUE(target.start());
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // Writes a setting into the program's settings file before it starts.
    void setSetting(const QString& key, const QVariant& value) {
        QSettings settings(env.value("XDG_CONFIG_HOME") + "/Quorvane/Quorvane.conf",
                           QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    // Starts the program, waits for its pill, and gives the focus back to the target.
    void startApp() {
        app.setProcessEnvironment(env);
        app.start(QUORVANE_PATH, {});
        ASSERT_TRUE(app.waitForStarted(5000));
        ASSERT_TRUE(test::waitUntil(
            [&] { return QFile::exists(runtime.path() + "/quorvane/instance.sock"); }, 10000));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return test::xdotool({"search", "--onlyvisible", "--classname", "quorvane"});
            },
            10000))
            << "the pill did not appear";
        // The main window comes up with the focus; the dictations go to the target.
        ASSERT_TRUE(test::keepFocusOn(target.windowId))
            << "the target window did not keep the focus";
    }
    Answer run(const QStringList& arguments) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QUORVANE_PATH, arguments);
        p.waitForFinished(20000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // What the program wrote on its standard error so far.
    QString programLog() {
        log += QString::fromUtf8(app.readAllStandardError());
        return log;
    }
    // The program's record streams open on the private sound server (the server's own
    // readers that keep the test sinks prompt are not counted).
    int recordStreams() const {
        return int(pulse->pactl({"list", "source-outputs"})
                       .count(QStringLiteral("media.name = \"Dictation\"")));
    }
    bool waitForCapture() {
        return test::waitUntil([&] { return recordStreams() > 0; }, 5000);
    }
    // The target's lines from `from` on that show text, one per change.
    QStringList textLines(int from) {
        return target.lines().mid(from).filter(QRegularExpression("^text "));
    }

    test::TargetWindow target;
    QProcess app;
    QString log;
};

} // namespace

TEST_F(DictationVerbsTest, StartStopAndCancelAnswerTruthfullyWithTheirExitStatus) {
    for (const QString& verb : {"start", "stop", "cancel"}) {
        const Answer a = run({verb});
        EXPECT_EQ(a.status, 1) << verb.toStdString();
        EXPECT_EQ(a.err, "Quorvane is not running.\n") << verb.toStdString();
    }
    startApp();
    struct Step {
        const char* verb;
        const char* says;
    };
    // Idle: a stop and a cancel have nothing to do; two starts make one recording.
    for (const Step& s :
         {Step{"stop", "Not recording.\n"}, Step{"cancel", "Not recording.\n"},
          Step{"start", "Recording started.\n"}, Step{"start", "Already recording.\n"}}) {
        const Answer a = run({s.verb});
        EXPECT_EQ(a.status, 0) << s.verb << ": " << a.err.toStdString();
        EXPECT_EQ(a.out, s.says) << s.verb;
    }
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(recordStreams(), 1) << "one recording";
    const int before = target.lines().size();
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    Answer a = run({"stop"});
    EXPECT_EQ(a.out, "Recording stopped.\n");
    EXPECT_EQ(a.status, 0);
    EXPECT_GE(target.waitForLine(kWords, before, 10000), 0)
        << target.lines().join('\n').toStdString();
    a = run({"stop"});
    EXPECT_EQ(a.out, "Not recording.\n");
    EXPECT_EQ(a.status, 0);

    // A cancelled recording pastes nothing.
    ASSERT_TRUE(target.ask("clear", "cleared").startsWith("cleared"));
    const int afterClear = target.lines().size();
    a = run({"start"});
    EXPECT_EQ(a.out, "Recording started.\n");
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    a = run({"cancel"});
    EXPECT_EQ(a.out, "Recording cancelled.\n");
    EXPECT_EQ(a.status, 0);
    EXPECT_TRUE(test::waitUntil([&] { return recordStreams() == 0; }, 5000))
        << "the microphone was let go";
    test::waitUntil([] { return false; }, 2500); // time for a paste that must not come
    ASSERT_TRUE(target.settle());
    EXPECT_EQ(textLines(afterClear), QStringList()) << target.lines().join('\n').toStdString();
    EXPECT_EQ(run({"cancel"}).out, "Not recording.\n");
}

// Hold to talk on X11's key grab: held while goforward plays (with the keyboard's auto-repeat
// and repeated presses of the held key), released: the text lands. A 0.1 s tap pastes nothing.
TEST_F(DictationVerbsTest, HoldToTalkOnTheKeyGrab) {
    setSetting("holdToTalk", true);
    startApp();
    const QString targetId = QString::number(target.windowId);

    ASSERT_TRUE(test::xdotool({"keydown", "ctrl+shift+space"}));
    ASSERT_TRUE(waitForCapture()) << "the press did not start a recording";
    // The keyboard repeats a held key: presses of the held Space with no release between.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(test::xdotool({"keydown", "space"}));
    const int before = target.lines().size();
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1)); // 3 s held: the server's own repeat too
    EXPECT_EQ(recordStreams(), 1) << "still the one recording";
    ASSERT_TRUE(test::xdotool({"keyup", "space"}));
    ASSERT_TRUE(test::xdotool({"keyup", "shift+ctrl"}));
    EXPECT_GE(target.waitForLine(kWords, before, 10000), 0)
        << target.lines().join('\n').toStdString();
    // Nothing of the held keys reached the window.
    for (const QString& line : target.lines().mid(before))
        EXPECT_FALSE(line.startsWith("key 32 ")) << line.toStdString();
    EXPECT_EQ(textLines(before).size(), 1) << target.lines().join('\n').toStdString();

    // A tap: nothing is pasted.
    ASSERT_TRUE(target.ask("clear", "cleared").startsWith("cleared"));
    const int afterClear = target.lines().size();
    ASSERT_TRUE(test::xdotool(
        {"keydown", "ctrl+shift+space", "sleep", "0.1", "keyup", "space", "keyup", "shift+ctrl"}));
    test::waitUntil([] { return false; }, 2500);
    EXPECT_EQ(recordStreams(), 0);
    ASSERT_TRUE(test::xdotool({"windowactivate", "--sync", targetId}));
    ASSERT_TRUE(target.settle());
    EXPECT_EQ(textLines(afterClear), QStringList()) << target.lines().join('\n').toStdString();

    // Releasing the modifier first ends the hold too.
    ASSERT_TRUE(target.ask("clear", "cleared").startsWith("cleared"));
    const int third = target.lines().size();
    ASSERT_TRUE(test::xdotool({"keydown", "ctrl+shift+space"}));
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    ASSERT_TRUE(test::xdotool({"keyup", "ctrl"}));
    EXPECT_GE(target.waitForLine(kWords, third, 10000), 0)
        << target.lines().join('\n').toStdString();
    ASSERT_TRUE(test::xdotool({"keyup", "space", "keyup", "shift"}));
}

// While the transcript is on the clipboard for the paste it asks clipboard managers to keep
// it out of their history; the clipboard put back afterwards does not.
TEST_F(DictationVerbsTest, ThePastedTranscriptCarriesTheSecretHintAndTheRestoredTextDoesNot) {
    startApp();
    ASSERT_EQ(target.ask("set-clipboard what the user had", "clipboard-set"), "clipboard-set");
    const int before = target.lines().size();
    ASSERT_EQ(run({"start"}).status, 0);
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    ASSERT_EQ(run({"stop"}).status, 0);
    ASSERT_GE(target.waitForLine(kWords, before, 10000), 0)
        << target.lines().join('\n').toStdString();
    const QStringList pasted =
        target.ask("pasted-formats?", "pasted-formats").mid(15).split(' ', Qt::SkipEmptyParts);
    EXPECT_TRUE(pasted.contains("x-kde-passwordManagerHint")) << pasted.join(' ').toStdString();
    EXPECT_TRUE(pasted.contains("text/plain")) << pasted.join(' ').toStdString();

    ASSERT_TRUE(test::waitUntil(
        [&] { return target.ask("clipboard?", "clipboard ") == "clipboard what the user had"; },
        5000))
        << "the clipboard was not restored";
    const QStringList restored =
        target.ask("formats?", "formats").mid(8).split(' ', Qt::SkipEmptyParts);
    EXPECT_FALSE(restored.contains("x-kde-passwordManagerHint"))
        << restored.join(' ').toStdString();
    EXPECT_TRUE(restored.contains("text/plain")) << restored.join(' ').toStdString();
}

// Two microphones in the private PulseAudio, speech played into the second only: it is
// transcribed only once the second is chosen; chosen but unplugged, the default one records
// and the program says which.
TEST_F(DictationVerbsTest, TheChosenMicrophoneIsTheOneRecorded) {
    const int second = pulse->addMicrophone("quorvane_mic2", "Second Microphone");
    ASSERT_GE(second, 0) << "could not add the second microphone";
    Answer a = run({"microphones"});
    EXPECT_EQ(a.status, 0) << a.err.toStdString();
    const QStringList lines = a.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << a.out.toStdString() << "(no monitors of outputs)";
    EXPECT_TRUE(lines[0].startsWith("* quorvane_mic\t")) << a.out.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" (default)")) << a.out.toStdString();
    EXPECT_EQ(lines[1], "  quorvane_mic2\tSecond Microphone");

    startApp();
    // Speech into the second microphone while the default one records: nothing to paste.
    const int before = target.lines().size();
    ASSERT_EQ(run({"start"}).status, 0);
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1, "quorvane_mic2_feed"));
    ASSERT_EQ(run({"stop"}).status, 0);
    test::waitUntil([] { return false; }, 3000);
    ASSERT_TRUE(target.settle());
    EXPECT_EQ(textLines(before), QStringList()) << target.lines().join('\n').toStdString();

    a = run({"microphone", "quorvane_mic2"});
    EXPECT_EQ(a.status, 0) << a.err.toStdString();
    EXPECT_EQ(a.out, "Microphone: Second Microphone\n");
    EXPECT_TRUE(run({"microphones"}).out.contains("* quorvane_mic2\tSecond Microphone\n"));
    a = run({"microphone", "quorvane_feed.monitor"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.err, "Unknown microphone: quorvane_feed.monitor\n");

    ASSERT_EQ(run({"start"}).status, 0);
    ASSERT_TRUE(waitForCapture());
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1, "quorvane_mic2_feed"));
    ASSERT_EQ(run({"stop"}).status, 0);
    EXPECT_GE(target.waitForLine(kWords, before, 10000), 0)
        << target.lines().join('\n').toStdString();

    // Unplugged before a start: the default microphone records, and the program says so.
    ASSERT_TRUE(pulse->pactl({"unload-module", QString::number(second)}).isEmpty());
    a = run({"microphones"});
    EXPECT_TRUE(a.out.startsWith("* quorvane_mic\t")) << a.out.toStdString();
    EXPECT_EQ(a.err, "The chosen microphone quorvane_mic2 is not connected; dictation records "
                     "from the default input.\n");
    ASSERT_TRUE(target.ask("clear", "cleared").startsWith("cleared"));
    const int third = target.lines().size();
    ASSERT_EQ(run({"start"}).status, 0);
    ASSERT_TRUE(waitForCapture());
    EXPECT_TRUE(test::waitUntil(
        [&] { return programLog().contains("quorvane: Chosen microphone not found. Using "); },
        5000))
        << programLog().toStdString();
    ASSERT_TRUE(pulse->play(kGoForward, 16000, 1));
    ASSERT_EQ(run({"stop"}).status, 0);
    EXPECT_GE(target.waitForLine(kWords, third, 10000), 0)
        << target.lines().join('\n').toStdString();
    EXPECT_TRUE(run({"microphone", "default"}).out.startsWith("Microphone: the default input ("));
}
