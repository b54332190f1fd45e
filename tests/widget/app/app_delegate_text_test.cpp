// What a dictation leaves: the recognizer's words shaped by the user's switches and words,
// in the pill, the history and the paste; a terminal's line breaks; the Preferences window
// that sets it all, reached by a click at its controls.
#include "FakeAppServices.h"
#include "app/AppDelegate.h"
#include "mainwindow/LoginSwitch.h"
#include "models/ModelPreferences.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "preferences/PreferencesWindowController.h"
#include "preferences/TextShapingSettings.h"
#include "preferences/UserWordsEditor.h"
#include "ui/FloatingPanel.h"
#include "ui/MainButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>

// Placed in Qt's namespace because gtest looks for PrintTo beside the argument's type, so a
// failing comparison of two QStrings prints both as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

using namespace quorvane;

namespace {

// Inherits the fakes as protected members, so each test reads and sets the workspace, clock queue,
// clipboard, defaults and paths directly, before or after launch.
class AppDelegateTextTest : public testing::Test, protected test::FakeAppServices {
protected:
    AppDelegateTextTest() {
        // An ordinary editor is frontmost unless a test replaces it before dictating; the terminal
        // test swaps in xterm before launch.
        workspace.frontmost = RunningApplication{4242, "editor", "Editor", 77};
    }

    // Must run before dictate, which dereferences the delegate; each call replaces the previous
    // delegate, and the queue is drained so the test starts after launching's queued work.
    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(services(), ui::Animator(ui::Animator::Instant));
        delegate->applicationDidFinishLaunching();
        queue.runPending();
        return *delegate;
    }
    // One dictation by the hotkey path whose recognizer heard `heard`; what was pasted.
    QString dictate(const QString& heard) {
        // The clock moves a second before each hotkey press, so the first press starts and the
        // second stops a recording that lasted a second.
        queue.advance(1.0);
        delegate->toggleFromHotkey();
        queue.runPending();
        queue.advance(1.0);
        delegate->toggleFromHotkey();
        queue.runPending();
        // The final words arrive only after the stop, as a recognizer delivers them once recording
        // ends.
        delegate->handleFinalResult(heard);
        queue.advance(0.28); // the text is on the clipboard, the keystroke follows
        // Read before more time passes; an empty clipboard gives an empty string, which no
        // expected text in these tests equals.
        const QString pasted = pasteboard.string().value_or(QString());
        // Lets the rest of the dictation's queued work finish, so the next dictation starts from
        // an idle app.
        queue.advance(2.0);
        return pasted;
    }
    QString wordsFile() const { return paths.configuration + "/Quorvane/replacements.txt"; }
    // An ASSERT here returns only from this helper, not from the test; a failed open leaves the
    // test running with the old file.
    void writeWords(const QByteArray& text) {
        // The configuration folder may not exist yet in a fresh run, and the file cannot be opened
        // without it.
        QDir().mkpath(paths.configuration + "/Quorvane");
        QFile file(wordsFile());
        // Truncate makes each write replace the whole file, so a shorter text leaves no old lines
        // behind.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    std::unique_ptr<AppDelegate> delegate;
};

// A press and release at the centre of `control`, sent to its window as a user's click
// arrives; fails unless the widget under that point is the control (or inside it).
::testing::AssertionResult clickAt(QWidget* control) {
    // What the user sees is laid out: what the window has queued (layouts, its new size)
    // happens first, as the event loop would do it before the user sees the control.
    for (int i = 0; i < 3; ++i)
        QApplication::sendPostedEvents();
    QWidget* window = control->window();
    // The centre is put in window coordinates because childAt finds the deepest visible child
    // there; a widget covering the control fails the check.
    const QPoint centre = control->mapTo(window, control->rect().center());
    QWidget* under = window->childAt(centre);
    // childAt gives null when nothing is there, and isAncestorOf(null) is false, so that case also
    // fails and reports "nothing".
    if (under != control && !control->isAncestorOf(under))
        return ::testing::AssertionFailure()
               << "the widget under the control's centre is "
               << (under ? under->metaObject()->className() : "nothing");
    // The event goes to the widget actually under the point, so its position must be in that
    // widget's coordinates, not the control's.
    const QPoint local = under->mapFrom(window, centre);
    const QPointF global = under->mapToGlobal(QPointF(local));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &press);
    // A release holds no buttons afterwards, hence NoButton where the press had LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so whatever the click changes is visible when clickAt returns.
    QApplication::sendEvent(under, &release);
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(AppDelegateTextTest, BuiltInSpeechIsShapedByDefaultAndRawWithTheSwitchOff) {
    AppDelegate& app = launch();
    const QString heard = "hello comma can you send it today question mark new line thanks";
    // "comma" becomes ",", "question mark" becomes "?", "new line" a line break, and the first
    // word and the word after the break get capitals.
    EXPECT_EQ(dictate(heard), "Hello, can you send it today?\nThanks");
    EXPECT_EQ(app.history()->completedEntries().last(), "Hello, can you send it today?\nThanks");

    // The setting is read at each dictation, so no relaunch is needed; with it off the
    // recognizer's words pass unchanged to both clipboard and history.
    defaults.setBool(TextShapingSettings::builtInKey, false);
    EXPECT_EQ(dictate(heard), heard);
    EXPECT_EQ(app.history()->completedEntries().last(), heard);
}

TEST_F(AppDelegateTextTest, ModelsThatPunctuateGetOnlyTheUsersWordsUnlessTheSwitchSaysMore) {
    defaults.setString(ModelPreferences::selectedModelKey, "whisper-base-en-q5");
    writeWords("jason => JSON\n");
    AppDelegate& app = launch();
    const QString heard = " Send the jason file, comma, new line please.";
    // A partial result is shown as it came, with no capital or punctuation changes.
    delegate->handlePartialResult("Recording with Whisper Base...");
    EXPECT_EQ(app.history()->liveEntry(), "Recording with Whisper Base...")
        << "a progress line is not shaped";
    // Only the user's pair applies: the leading space and the spoken "comma" and "new line" stay
    // as heard.
    EXPECT_EQ(dictate(heard), " Send the JSON file, comma, new line please.");
    defaults.setBool(TextShapingSettings::punctuatingModelsKey, true);
    // With the switch on, the leading space goes, ", comma," collapses to one comma, the line
    // break is made and "please." gets a capital.
    EXPECT_EQ(dictate(heard), "Send the JSON file,\nPlease.");
}

TEST_F(AppDelegateTextTest, ATerminalGetsSpacesForLineBreaksUnlessTheUserWantsThem) {
    workspace.frontmost = RunningApplication{4242, "xterm", "XTerm", 77};
    AppDelegate& app = launch();
    // Each line break becomes a space in the paste, so "new paragraph" leaves one trailing space
    // where the history keeps two breaks.
    EXPECT_EQ(dictate("make new line make install new paragraph"), "Make Make install ")
        << "no line break reaches a terminal";
    EXPECT_EQ(app.history()->completedEntries().last(), "Make\nMake install\n\n")
        << "the history keeps the lines";

    defaults.setBool(TextShapingSettings::terminalLineBreaksKey, false);
    // With the switch off the terminal gets the break itself.
    EXPECT_EQ(dictate("make new line"), "Make\n");
    workspace.frontmost = RunningApplication{4242, "editor", "Editor", 77};
    defaults.setBool(TextShapingSettings::terminalLineBreaksKey, true);
    // The switch only affects terminals; the editor gets the break whichever way it is set.
    EXPECT_EQ(dictate("make new line"), "Make\n") << "other programs get the lines";
}

TEST_F(AppDelegateTextTest, TheWordsFileIsReadAgainWhenItChanges) {
    writeWords("kube => Kubernetes\n");
    launch();
    // The capital on "I" comes from shaping, not from the words file.
    EXPECT_EQ(dictate("i run kube"), "I run Kubernetes");
    writeWords("# changed in a text editor\nkube => K8s\nquorvane => Quorvane\n");
    EXPECT_EQ(dictate("quorvane runs on kube"), "Quorvane runs on K8s");
    ASSERT_TRUE(QFile::remove(wordsFile()));
    // With the file gone no pair applies; "Quorvane" keeps its capital only as the first word.
    EXPECT_EQ(dictate("quorvane runs on kube"), "Quorvane runs on kube");
}

TEST_F(AppDelegateTextTest, TheTraysWindowSwitchesChangeTheNextDictation) {
    AppDelegate& app = launch();
    app.showPreferences();
    PreferencesWindowController* prefs = app.preferences();
    ASSERT_TRUE(prefs->isVisible());
    // The sections are expected in this order.
    EXPECT_EQ(prefs->sectionTitles(), (QStringList{"Dictation", "Text", "Your Words"}));
    // The switch is found by an object name made from its label, so changing that label breaks
    // this lookup.
    auto* builtIn = prefs->window()->findChild<LoginSwitch*>(
        "preferences-switch-Punctuation and capitals for Built-in Speech");
    ASSERT_TRUE(builtIn);
    EXPECT_TRUE(builtIn->isChecked()) << "on by default";
    ASSERT_TRUE(clickAt(builtIn));
    // The click writes the setting at once, before any dictation.
    EXPECT_EQ(defaults.boolForKey(TextShapingSettings::builtInKey), false);
    EXPECT_EQ(dictate("go forward ten meters"), "go forward ten meters");
    EXPECT_TRUE(prefs->isVisible()) << "the window stays open through a dictation";
    ASSERT_TRUE(clickAt(builtIn));
    // The second click turns shaping back on, so the same words get their capital again.
    EXPECT_EQ(dictate("go forward ten meters"), "Go forward ten meters");
}

TEST_F(AppDelegateTextTest, TheEditorSavesPairsAndKeepsLinesItCannotRead) {
    writeWords("# mine\nthis line has no arrow\njason => JSON\n");
    AppDelegate& app = launch();
    app.showPreferences();
    auto* editor = app.preferences()->window()->findChild<UserWordsEditor*>();
    ASSERT_TRUE(editor);
    // The unreadable line is not a row; it is only reported in the status.
    ASSERT_EQ(editor->rowCount(), 1);
    EXPECT_EQ(editor->heardField(0)->text(), "jason");
    EXPECT_TRUE(editor->statusText().contains("Line 2: no \"=>\""))
        << editor->statusText().toStdString();

    ASSERT_TRUE(clickAt(editor->addButton()));
    ASSERT_EQ(editor->rowCount(), 2);
    editor->heardField(1)->setText("quorvane");
    editor->writtenField(1)->setText("Quorvane");
    // setText does not emit editingFinished, and saving waits for that signal, so the test emits
    // it as the user leaving the field would.
    emit editor->writtenField(1)->editingFinished();
    QFile file(wordsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comment and the unreadable line are kept in place and the new pair is appended.
    EXPECT_EQ(file.readAll(),
              "# mine\nthis line has no arrow\njason => JSON\nquorvane => Quorvane\n");
    file.close();
    EXPECT_EQ(dictate("quorvane reads jason"), "Quorvane reads JSON");

    ASSERT_TRUE(clickAt(editor->removeButton(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Removing a row deletes only its own line.
    EXPECT_EQ(file.readAll(), "# mine\nthis line has no arrow\nquorvane => Quorvane\n");
    file.close();

    // Changed elsewhere while the window was closed: shown again when it opens.
    app.preferences()->window()->close();
    writeWords("a => b\n");
    app.showPreferences();
    ASSERT_EQ(editor->rowCount(), 1);
    EXPECT_EQ(editor->writtenField(0)->text(), "b");

    // Changed in a text editor while the window stayed open: shown again when the user
    // comes back to it.
    writeWords("a => b\nc => d\n");
    QEvent activate(QEvent::WindowActivate);
    // Activating the window makes the editor read the file again, picking up the second pair.
    QApplication::sendEvent(editor, &activate);
    ASSERT_EQ(editor->rowCount(), 2);
    EXPECT_EQ(editor->writtenField(1)->text(), "d");
}

TEST_F(AppDelegateTextTest, AFirstWordMakesTheFileAndOpenFileShowsItInTheTextEditor) {
    AppDelegate& app = launch();
    app.showPreferences();
    auto* editor = app.preferences()->window()->findChild<UserWordsEditor*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->rowCount(), 0);
    EXPECT_TRUE(editor->statusText().startsWith("No replacements yet"))
        << editor->statusText().toStdString();
    // Opening the window alone writes nothing to disk.
    EXPECT_FALSE(QFile::exists(wordsFile())) << "nothing is written before the user writes";

    ASSERT_TRUE(clickAt(editor->addButton()));
    ASSERT_TRUE(clickAt(editor->removeButton(0)));
    EXPECT_EQ(editor->rowCount(), 0);
    EXPECT_FALSE(QFile::exists(wordsFile())) << "an empty row is nothing to save";

    ASSERT_TRUE(clickAt(editor->addButton()));
    editor->heardField(0)->setText("kube");
    emit editor->heardField(0)->editingFinished();
    EXPECT_TRUE(editor->statusText().contains("nothing to write after"))
        << "half typed: kept, not used";
    editor->writtenField(0)->setText("Kubernetes");
    emit editor->writtenField(0)->editingFinished();
    QFile file(wordsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("# ")) << "the new file explains its format";
    EXPECT_TRUE(text.endsWith("\nkube => Kubernetes\n")) << text.toStdString();
    // The pair applies first and "period" then becomes a full stop.
    EXPECT_EQ(dictate("kube period"), "Kubernetes.");

    ASSERT_TRUE(clickAt(editor->openFileButton()));
    // The fake workspace records each URL it is asked to open, so the last one must be the words
    // file.
    ASSERT_FALSE(workspace.opened.empty());
    EXPECT_EQ(workspace.opened.back(), QUrl::fromLocalFile(wordsFile()));
}
