// The application's coordination on the doubles: startup, the dictation toggle,
// the engine's reports, model choice and termination, all on virtual time.
#include "FakeAppServices.h"
#include "ScriptedGsettings.h"
#include "Scripts.h"
#include "app/AppDelegate.h"
#include "engine/InProcessWhisper.h"
#include "engine/TranscriptionEngine.h"
#include "input/HotkeyManager.h"
#include "mainwindow/LoginSwitch.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "onboarding/OnboardingWindowController.h"
#include "pill/HistoryButton.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "pill/ScreenshotButton.h"
#include "pill/SettingsButton.h"
#include "preferences/DictationKeysChoice.h"
#include "preferences/MicrophoneList.h"
#include "preferences/PreferencesWindowController.h"
#include "settings/ModelActionButton.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/FloatingPanel.h"
#include "ui/MainButton.h"
#include "ui/TextLabel.h"
#include "widgets/UserPointer.h"

#include "widgets/UserPointer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// whisper.cpp in the program as far as model choice sees it: what is loaded, and releases.
class LoadedWhisper final : public InProcessWhisper {
public:
    // Returns an empty transcript: the tests here only look at which model file is loaded and how
    // often it is released.
    QString transcribe(const QString&, const std::optional<QString>&, const std::vector<float>&,
                       const ProcessCancellation*, const QString&) override {
        return {};
    }
    // Counts each release and forgets the loaded path, so a test sees both the count rise by one
    // and loadedModelPath() turn empty.
    void releaseModel() override {
        ++releases;
        loaded.clear();
    }
    // Reports whatever the test last put in `loaded`; the test sets it itself to stand for a first
    // dictation having loaded the file.
    QString loadedModelPath() const override { return loaded; }

    // Path of the model file held as loaded; empty means nothing is loaded.
    QString loaded;
    // Number of releaseModel() calls so far; tests compare it against a count taken before the
    // step under test.
    int releases = 0;
};

// Fixture for the delegate tests: the gtest fixture plus the FakeAppServices doubles, whose state
// (queue, workspace, pasteboard, keyEvents, defaults and the rest) each test arranges before
// launch() and inspects afterwards.
class AppDelegateTest : public testing::Test, protected test::FakeAppServices {
protected:
    // The frontmost program is process 4242, so a dictation started now targets it; the pasteboard
    // holds earlier text so a test can see it put back after a paste.
    AppDelegateTest() {
        workspace.frontmost = RunningApplication{4242, "editor", "Editor", 77};
        pasteboard.text = "what the user had";
    }

    // Builds a fresh AppDelegate on the doubles with instant animations and runs the work its
    // launch posted; assigning to `delegate` destroys any earlier one, and tests that launch again
    // in a loop reset it first.
    AppDelegate& launch() {
        delegate =
            std::make_unique<AppDelegate>(services(whisper), ui::Animator(ui::Animator::Instant));
        delegate->applicationDidFinishLaunching();
        // Startup posts some of its work to the queue; running it here makes launch() return with
        // startup complete.
        queue.runPending();
        return *delegate;
    }
    PillWindowController& pill() { return *delegate->pill(); }
    // Clicks a model's button in the open model panel, scrolled into view first.
    testing::AssertionResult clickModelButton(const QString& id) {
        // Walks the panel's rows for the one whose modelID matches and scrolls its button into the
        // visible part of the list before clicking it as a user would.
        ModelSettingsWindowController* panel = delegate->modelSettings();
        for (const ModelRowViews& row : panel->rowViews()) {
            if (row.modelID != id)
                continue;
            panel->modelList()->ensureWidgetVisible(row.action);
            return test::clickAsUser(row.action);
        }
        // No row carries that id: the click fails the assertion with the id named, not a silent
        // pass.
        return testing::AssertionFailure() << "no row for " << id.toStdString();
    }
    QString pillText() { return pill().textLabel()->text(); }
    // Toggles through the hotkey path, `after` seconds after the previous step.
    void toggleAfter(double after) {
        // Moving the virtual clock first matters: the toggle ignores presses closer than a quarter
        // second to the previous one.
        queue.advance(after);
        delegate->toggleFromHotkey();
        queue.runPending();
    }
    // What the engine reports, as it would from its own thread.
    void engineReports(void (AppDelegate::*handler)(const QString&), const QString& text) {
        // The handler runs from the queue, not from inside the test's own call, as a report posted
        // from the engine's thread would; the member pointer lets one helper serve the partial,
        // final and error handlers.
        queue.post([this, handler, text] { (delegate.get()->*handler)(text); });
        queue.runPending();
    }

    // Passed to services(); tests that need a whisper double point this at a local one before
    // launch().
    InProcessWhisper* whisper = nullptr; // none unless a test gives one
    // The delegate under test; null until launch().
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

// After a normal launch: the pill idles and shows, the main window shows, the key filter is
// installed, and the accessibility poll keeps running.
TEST_F(AppDelegateTest, StartupShowsThePillAndWiresEverything) {
    AppDelegate& app = launch();
    EXPECT_TRUE(pill().window()->isVisible());
    EXPECT_EQ(pill().state(), PillState::idle);
    EXPECT_FALSE(app.isRecording());
    EXPECT_TRUE(keyEvents.hasFilter()); // hotkeys installed
    EXPECT_TRUE(app.isAccessibilityPollRunning());
    EXPECT_TRUE(app.mainWindow()->window()->isVisible());
    // The hotkeys row reads "Active" immediately, without advancing the clock to the poll's first
    // tick.
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::hotkeys).label->text(), "Active")
        << "read as soon as the grabs exist, not at the first poll";
    // Microphone and speech access are each requested once in this launch.
    EXPECT_EQ(authorization.microphoneRequests(), 1); // asked once at every launch
    EXPECT_EQ(authorization.speechRequests(), 1);
}

// Each row puts the program's executable somewhere else; only a copy under the build folder needs
// moving, which adds one onboarding page (4 instead of 3).
TEST_F(AppDelegateTest, FirstRunShowsOnboardingAndThePillAndMainWindowWaitForItsClose) {
    struct Row {
        const char* where;
        QString executable;
        bool needsMove;
    } rows[] = {
        {"a build folder", paths.root() + "/build/src/app/quorvane", true},
        {"the user install", paths.home + "/.local/opt/quorvane/bin/quorvane", false},
        {"the system", "/usr/bin/quorvane", false},
    };
    // Every row starts from an unfinished onboarding and ends by destroying the delegate, so the
    // rows do not see each other's state.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        defaults.setBool("onboardingComplete", false);
        paths.executable = r.executable;
        // The request counter accumulates across launches, so the count is taken before each
        // launch and compared as one more.
        const int asked = authorization.microphoneRequests();
        AppDelegate& app = launch();
        ASSERT_NE(app.onboarding(), nullptr);
        EXPECT_EQ(app.onboarding()->needsMoveToApps(), r.needsMove);
        EXPECT_EQ(app.onboarding()->pages().size(), r.needsMove ? 4 : 3);
        EXPECT_TRUE(app.onboarding()->window()->isVisible());
        EXPECT_FALSE(pill().window()->isVisible()) << "no pill before the onboarding closes";
        EXPECT_FALSE(app.mainWindow()->window()->isVisible());
        EXPECT_TRUE(keyEvents.hasFilter()) << "everything else is made as usual";
        EXPECT_EQ(authorization.microphoneRequests(), asked + 1) << "asked during onboarding too";

        // Closing the onboarding window is what brings up the pill and the main window and records
        // onboardingComplete as true.
        app.onboarding()->window()->close();
        EXPECT_TRUE(pill().window()->isVisible());
        EXPECT_TRUE(app.mainWindow()->window()->isVisible());
        EXPECT_EQ(defaults.boolForKey("onboardingComplete"), std::optional<bool>(true));
        // The onboarding controller is dropped through posted work, so the queue must run before
        // it reads as null.
        queue.runPending();
        EXPECT_EQ(app.onboarding(), nullptr) << "dropped once it is done";
        delegate.reset();
    }
    // The last row's close left onboardingComplete true, so this launch goes without onboarding.
    launch(); // the next start: straight to the pill
    EXPECT_EQ(delegate->onboarding(), nullptr);
    EXPECT_TRUE(pill().window()->isVisible());
}

TEST_F(AppDelegateTest, RelaunchAsksTheApplicationToQuit) {
    defaults.setBool("onboardingComplete", false);
    AppDelegate& app = launch();
    int quits = 0;
    // Counts quit requests instead of quitting the test process.
    app.onQuitRequested = [&] { ++quits; };
    // The program is made to appear installed under the user's opt folder, where the relaunch
    // starts it from.
    workspace.installedPrograms << paths.home + "/.local/opt/quorvane/bin/quorvane";
    // One start of the installed copy is recorded at once; the quit request follows within 0.6 s
    // of virtual time.
    app.onboarding()->relaunchFromApplications();
    ASSERT_EQ(workspace.started.size(), 1u);
    queue.advance(0.6);
    EXPECT_EQ(quits, 1);
}

// Without access the key filter cannot be installed, yet the poll runs; the timings here fit a
// tick every 2 s: access granted at 2 s is noticed at the 4 s tick, not at 3.5 s.
TEST_F(AppDelegateTest, AccessibilityPollGrabsTheHotkeysOnTheTickAfterAccessIsGranted) {
    keyEvents.mayFilter = false;
    AppDelegate& app = launch();
    EXPECT_FALSE(keyEvents.hasFilter());
    EXPECT_TRUE(app.isAccessibilityPollRunning());
    queue.advance(2.0);
    EXPECT_EQ(keyEvents.filterInstalls, 0) << "no access yet";

    keyEvents.mayFilter = true;
    queue.advance(1.5);
    // Between two ticks the grant has no effect and the hotkeys row still reads "Inactive".
    EXPECT_EQ(keyEvents.filterInstalls, 0) << "nothing between two ticks";
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::hotkeys).label->text(), "Inactive");
    queue.advance(0.5);
    EXPECT_EQ(keyEvents.filterInstalls, 1);
    EXPECT_TRUE(keyEvents.hasFilter());
    EXPECT_TRUE(app.hotkeys()->filterActive());
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::hotkeys).label->text(), "Active")
        << "the same tick brings the rows up to date";
    // Later ticks find the grab active and install nothing more.
    queue.advance(10.0);
    EXPECT_EQ(keyEvents.filterInstalls, 1) << "an active grab is left alone";
}

// The filter drops out as in a keyboard map change, with a problem reported for one chord; once
// the problem clears, the next tick installs again (2 installs in all) and asks for all 3 chords
// again.
TEST_F(AppDelegateTest, HotkeyLostInAKeyboardMapChangeIsGrabbedAgainOnTheNextTick) {
    AppDelegate& app = launch();
    keyEvents.enableProblems = {"Super+I left out — the keyboard map has no key for it"};
    keyEvents.disableFilter();
    EXPECT_FALSE(app.hotkeys()->filterActive());
    keyEvents.enableProblems.clear();
    queue.advance(2.0);
    EXPECT_EQ(keyEvents.filterInstalls, 2);
    EXPECT_EQ(keyEvents.lastChords.size(), 3u) << "every hotkey is asked for again";
    EXPECT_TRUE(app.hotkeys()->filterActive());
}

// The first launch sets launchAtLogin on once and marks the default applied; from then on the
// stored choice alone decides.
TEST_F(AppDelegateTest, LaunchAtLoginDefaultsOnceAndThenFollowsTheUser) {
    launch();
    EXPECT_EQ(defaults.boolForKey("launchAtLoginDefaultApplied"), true);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), true);
    EXPECT_EQ(loginItems.registrations, 1);

    // The user turned it off; later launches leave it off and register nothing.
    defaults.setBool("launchAtLogin", false);
    delegate.reset();
    // Reset so the count below covers only the second launch.
    loginItems.registrations = 0;
    launch();
    EXPECT_EQ(loginItems.registrations, 0);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), false);

    // A failing registration is ignored.
    defaults.setBool("launchAtLogin", true);
    // A failing registration is still attempted once, and the preference stays true.
    loginItems.fail = true;
    delegate.reset();
    launch();
    EXPECT_EQ(loginItems.registrations, 1);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), true);
}

// Each step waits `after` seconds since the previous step, then toggles: 1.0 starts, 0.2 is
// ignored, 0.3 stops, 0.25 is ignored, 0.26 starts, so a gap of exactly 0.25 s still counts as too
// close.
TEST_F(AppDelegateTest, TogglesCloserThanAQuarterSecondAreIgnored) {
    AppDelegate& app = launch();
    struct Step {
        double after;
        bool recording;
    } steps[] = {{1.0, true}, {0.2, true}, {0.3, false}, {0.25, false}, {0.26, true}};
    for (const auto& s : steps) {
        toggleAfter(s.after);
        EXPECT_EQ(app.isRecording(), s.recording) << "after " << s.after;
    }
    // The target is the program in front when the accepted start happened, process 4242.
    EXPECT_EQ(app.targetApp()->processIdentifier, 4242);
}

TEST_F(AppDelegateTest, FinalTextIsPastedIntoTheTargetAndRecorded) {
    AppDelegate& app = launch();
    toggleAfter(1.0);
    EXPECT_EQ(pill().state(), PillState::recording);
    // The live row shows the partial text with its first letter raised, as the final text is.
    engineReports(&AppDelegate::handlePartialResult, "go forward");
    EXPECT_EQ(app.history()->liveEntry(), "Go forward") << "live words are shaped too";
    // Focus moves to another program before the stop, but the paste still goes to 4242, the
    // program in front when recording began.
    workspace.frontmost = RunningApplication{1, "other", "Other", 2}; // focus moved meanwhile
    toggleAfter(1.0);
    EXPECT_EQ(pill().state(), PillState::processing);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");

    EXPECT_EQ(pill().state(), PillState::success);
    EXPECT_EQ(app.history()->completedEntries().value(0), "Go forward ten meters");
    // The target is cleared as soon as the final result is handled, before the paste's timers run.
    EXPECT_FALSE(app.targetApp());
    queue.advance(0.3);
    // By 0.3 s the transcript is on the clipboard and 4242 has been activated.
    EXPECT_EQ(pasteboard.string(), "Go forward ten meters");
    ASSERT_FALSE(workspace.activations.empty());
    EXPECT_EQ(workspace.activations.back().processIdentifier, 4242); // where recording began
    queue.advance(1.0);
    // A second later the clipboard holds the user's earlier text again.
    EXPECT_EQ(pasteboard.string(), "what the user had");
}

// Where no program may press keys for another, the transcript waits on the clipboard and the
// pill tells the user to paste it.
TEST_F(AppDelegateTest, WithoutKeyInjectionThePillAsksTheUserToPaste) {
    // No keystrokes may be posted: the transcript stays on the clipboard, the pill asks for
    // Ctrl+V, and no restore follows.
    keyEvents.mayPost = false;
    launch();
    toggleAfter(1.0);
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");
    EXPECT_EQ(pill().state(), PillState::success);
    EXPECT_EQ(pillText(), "Copied. Press Ctrl+V to paste.");
    EXPECT_EQ(pasteboard.string(), "Go forward ten meters");
    queue.advance(3.0);
    EXPECT_TRUE(keyEvents.posted.empty());
    EXPECT_EQ(pasteboard.string(), "Go forward ten meters") << "not restored";
}

// An empty final text pastes nothing and leaves the pill idle; whitespace is still text, is
// pasted, and shows success.
TEST_F(AppDelegateTest, EmptyFinalPastesNothingButBlankTextIsPasted) {
    struct Case {
        const char* text;
        bool pasted;
        PillState state;
    } cases[] = {{"", false, PillState::idle}, {"   ", true, PillState::success}};
    // Each case launches its own delegate and zeroes the write count, so the cases are
    // independent.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        pasteboard.writes = 0;
        AppDelegate& app = launch();
        toggleAfter(1.0);
        // A partial that reads like a status line still fills the live row; the check below shows
        // it was finalized either way.
        engineReports(&AppDelegate::handlePartialResult, "Recording with Built-in EN-US...");
        toggleAfter(1.0);
        engineReports(&AppDelegate::handleFinalResult, c.text);
        EXPECT_EQ(pill().state(), c.state);
        EXPECT_TRUE(app.history()->liveEntry().isEmpty()); // the live row was finalized
        queue.advance(2.0);
        EXPECT_EQ(pasteboard.writes > 0, c.pasted);
        EXPECT_FALSE(app.isRecording());
        EXPECT_FALSE(app.targetApp());
        delegate.reset();
    }
}

// A first dictation leaves one completed entry; the error during the second stops recording and
// clears the target without adding to or removing from the history.
TEST_F(AppDelegateTest, ErrorsLeaveTheHistoryAlone) {
    AppDelegate& app = launch();
    toggleAfter(1.0);
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, "first words");
    toggleAfter(3.0);
    ASSERT_TRUE(app.isRecording());
    const QStringList before = app.history()->completedEntries();
    engineReports(&AppDelegate::handleError, "Microphone access is required for dictation.");
    EXPECT_FALSE(app.isRecording());
    EXPECT_EQ(pill().state(), PillState::error);
    EXPECT_EQ(pillText(), "Microphone access is required for dictation.");
    EXPECT_EQ(app.history()->completedEntries(), before);
    EXPECT_FALSE(app.targetApp());
}

// Two models from the catalogue: the built-in server recognizer, always selectable here, and a
// whisper model that is not downloaded.
TEST_F(AppDelegateTest, ModelChoiceIsRefusedWhileRecordingOrWhenNotReady) {
    AppDelegate& app = launch();
    const STTModel server = *ModelPreferences::modelFor("apple-en-US-server");
    const STTModel tiny = *ModelPreferences::modelFor("whisper-tiny-en-q5");

    // While recording, both choosing and testing a model are refused with pill text, and nothing
    // is saved.
    toggleAfter(1.0);
    app.selectModel(server);
    EXPECT_EQ(pillText(), "Stop recording to change models");
    EXPECT_FALSE(defaults.stringForKey("selectedSTTModelID"));
    app.testSelectedModel();
    EXPECT_EQ(pillText(), "Stop recording to test models");
    toggleAfter(1.0);
    queue.advance(2.0); // the engine delivers its final text 1.5 s after the stop
    ASSERT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::idle);

    // Not downloaded: the pill says "Download" and the stored choice stays unset.
    app.selectModel(tiny); // not downloaded
    EXPECT_EQ(pillText(), "Download");
    EXPECT_FALSE(defaults.stringForKey("selectedSTTModelID"));

    // Accepted once idle: saved to defaults, switched in the engine, and named in the pill.
    app.selectModel(server);
    EXPECT_EQ(pillText(), "Model: Built-in EN-US Server");
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "apple-en-US-server");
    EXPECT_EQ(app.engine()->currentModel().id(), "apple-en-US-server");
}

TEST_F(AppDelegateTest, ChoosingAnotherModelReleasesTheLoadedWhisperModel) {
    // The release only exists where whisper.cpp is compiled in.
    if (!WhisperRuntime::isBuiltIn())
        GTEST_SKIP() << "built without whisper.cpp";
    LoadedWhisper loadedWhisper;
    whisper = &loadedWhisper;
    const STTModel tiny = *ModelPreferences::modelFor("whisper-tiny-en-q5");
    const STTModel server = *ModelPreferences::modelFor("apple-en-US-server");
    // An empty file at the tiny model's local path is enough for the tiny model to count as
    // downloaded here.
    const ModelStorage storage(paths, &recognizers);
    ASSERT_TRUE(storage.ensureModelsDirectory());
    QFile file(*tiny.localModelURL(storage));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    AppDelegate& app = launch();

    app.selectModel(tiny);
    ASSERT_EQ(app.engine()->currentModel().id(), "whisper-tiny-en-q5");
    // Set by hand, as the double cannot load anything itself.
    loadedWhisper.loaded = file.fileName(); // its first dictation loaded it
    const int before = loadedWhisper.releases;
    // Choosing the loaded model again releases nothing.
    app.selectModel(tiny); // the same model again: kept
    EXPECT_EQ(loadedWhisper.releases, before);
    EXPECT_EQ(loadedWhisper.loaded, file.fileName());
    // Choosing any other model releases the loaded one once and leaves nothing loaded.
    app.selectModel(server);
    EXPECT_EQ(loadedWhisper.releases, before + 1);
    EXPECT_EQ(loadedWhisper.loaded, QString());
}

TEST_F(AppDelegateTest, ModelTestReportsInThePill) {
    AppDelegate& app = launch();
    app.testSelectedModel();
    // The model test runs asynchronously, so the queue is pumped until the pill reports it.
    EXPECT_TRUE(queue.pumpUntil([&] { return pillText().startsWith("Test passed"); }))
        << pillText().toStdString();
    EXPECT_EQ(pillText(), "Test passed: Built-in EN-US");
    EXPECT_TRUE(app.mainWindow()->testModelButton()->isEnabled());
    EXPECT_FALSE(app.mainWindow()->modelTestStatusLabel()->text().isEmpty());

    // Removing every recognizer makes the next test of the built-in model fail.
    recognizers.recognizers.clear(); // no recognizer any more
    queue.advance(5.0);
    app.testSelectedModel();
    // While a test runs the status reads "Testing …" and the button is disabled against a second
    // start.
    EXPECT_EQ(app.mainWindow()->modelTestStatusLabel()->text(), "Testing Built-in EN-US...");
    EXPECT_FALSE(app.mainWindow()->testModelButton()->isEnabled());
    EXPECT_TRUE(queue.pumpUntil([&] { return pill().state() == PillState::error; }));
    EXPECT_EQ(pillText(),
              "Built-in Speech recognizer unavailable for Built-in Speech English (US) - "
              "On-Device.");
    // The failure text appears in both the pill and the main window's status label.
    EXPECT_EQ(app.mainWindow()->modelTestStatusLabel()->text(), pillText());

    recognizers.add("en-US");
    toggleAfter(1.0);
    ASSERT_TRUE(app.isRecording());
    // A test asked for during a recording is refused in the status label.
    app.testSelectedModel();
    EXPECT_EQ(app.mainWindow()->modelTestStatusLabel()->text(),
              "Stop recording before testing a model.");
}

TEST_F(AppDelegateTest, TerminationCancelsTheRecordingWithoutPasting) {
    AppDelegate& app = launch();
    toggleAfter(1.0);
    ASSERT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::capturing);
    // Termination cancels the capture rather than stopping it, so no final text arrives and
    // nothing is pasted, even 5 s later; the poll stops and no temporary audio file remains.
    app.applicationWillTerminate();
    EXPECT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::idle);
    EXPECT_FALSE(app.isAccessibilityPollRunning());
    queue.advance(5.0);
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_TRUE(QDir(paths.temporary).entryList(QDir::Files).isEmpty());
}

TEST_F(AppDelegateTest, RemoteCommands) {
    AppDelegate& app = launch();
    // An unknown verb is answered with an error naming it and changes nothing.
    EXPECT_EQ(app.handleRemoteCommand("bogus"), "error unknown command: bogus");
    EXPECT_FALSE(app.isRecording());
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("toggle"), "ok Recording started.");
    EXPECT_TRUE(app.isRecording());
    // The remote toggle keeps the hotkey's quarter-second rule: 0.2 s later it is ignored, and
    // recording continues.
    queue.advance(0.2);
    EXPECT_EQ(app.handleRemoteCommand("toggle"),
              "ok Ignored: the previous toggle was less than 0.25 s ago.");
    EXPECT_TRUE(app.isRecording());
    app.mainWindow()->window()->hide();
    // "activate" shows a hidden main window again.
    EXPECT_EQ(app.handleRemoteCommand("activate"), "ok");
    EXPECT_TRUE(app.mainWindow()->window()->isVisible()) << "a second copy opens the main window";
    // `quorvane preferences` opens the Preferences window, also in the middle of a dictation.
    EXPECT_FALSE(app.preferences()->isVisible());
    EXPECT_EQ(app.handleRemoteCommand("preferences"), "ok");
    EXPECT_TRUE(app.preferences()->isVisible());
    EXPECT_TRUE(app.isRecording()) << "the window leaves the dictation alone";

    // A model chosen from the command line reaches the engine and the pill, by the app's
    // own rules.
    EXPECT_EQ(app.handleRemoteCommand("select apple-en-US-server"),
              "error Stop recording to change models");
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("toggle"), "ok Recording stopped.");
    // Waits for the stopped dictation's final result before choosing.
    queue.advance(2.0);
    EXPECT_EQ(app.handleRemoteCommand("select whisper-tiny-en-q5"),
              "error Download: Whisper Tiny English Q5_1");
    EXPECT_EQ(app.handleRemoteCommand("select nope"), "error Unknown model: nope");
    EXPECT_EQ(app.handleRemoteCommand("select apple-en-US-server"),
              "ok Model: Built-in EN-US Server");
    EXPECT_EQ(app.engine()->currentModel().id(), "apple-en-US-server");
    EXPECT_EQ(pill().settingsButton()->toolTip(),
              "Open Quorvane. Current model: Built-in EN-US Server.");
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "apple-en-US-server");

    // Chosen for this run, but not saved: the caller hears so.
    defaults.failWrites = true;
    // With writes to defaults failing, the engine still switches for this run, but the answer is
    // an error that says the choice was not saved.
    EXPECT_EQ(app.handleRemoteCommand("select apple-en-US-ondevice"),
              "error Model: Built-in EN-US until Quorvane quits; the settings could not be saved.");
    EXPECT_EQ(app.engine()->currentModel().id(), "apple-en-US-ondevice");
}

TEST_F(AppDelegateTest, TheModelSettingsPanelChoosesThroughTheAppAndFollowsItsAnswer) {
    // Whisper Small, downloaded, with its runtime: its row offers "Use".
    QDir().mkpath(paths.applicationSupport + "/Quorvane/Models");
    // A file under Models named as Whisper Small's, plus a whisper-cli script in the resources,
    // make Small's row offer "Use".
    QFile small(paths.applicationSupport + "/Quorvane/Models/ggml-small.en-q5_1.bin");
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("ggml");
    small.close();
    test::writeScript(paths.resources + "/whisper-cli", "#!/bin/sh\n");
    AppDelegate& app = launch();
    ModelSettingsWindowController* panel = app.modelSettings();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    // The history is opened first so the test can see "Manage" close it.
    app.history()->finalizeLive("earlier words");
    app.history()->open();
    ASSERT_TRUE(app.history()->isVisible());

    // With the main window closed, the pill's settings button opens it again before "Manage" is
    // clicked.
    app.mainWindow()->window()->close(); // hidden: the pill's settings button brings it back
    ASSERT_TRUE(test::clickAsUser(pill().settingsButton()));
    ASSERT_TRUE(app.mainWindow()->manageModelsButton()->isEnabled());
    ASSERT_TRUE(test::clickAsUser(app.mainWindow()->manageModelsButton()));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(app.mainWindow()->window()->isVisible());
    EXPECT_FALSE(app.history()->isVisible());
    EXPECT_EQ(panel->selectedModel().id(), "apple-en-US-ondevice");

    // Refused while recording: the panel keeps the old choice.
    toggleAfter(1.0);
    // Refused while recording: the pill says so and the panel keeps showing the on-device model.
    ASSERT_TRUE(clickModelButton("whisper-small-en-q5"));
    EXPECT_EQ(pillText(), "Stop recording to change models");
    EXPECT_EQ(panel->selectedModel().id(), "apple-en-US-ondevice");
    toggleAfter(1.0);
    queue.advance(2.0);

    // Once idle the same click is accepted: pill, panel, label and saved default all name Whisper
    // Small.
    ASSERT_TRUE(clickModelButton("whisper-small-en-q5"));
    EXPECT_EQ(pillText(), "Model: Whisper Small");
    EXPECT_EQ(panel->selectedModel().id(), "whisper-small-en-q5");
    EXPECT_EQ(panel->currentModelLabel()->text(), "Using Whisper Small");
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "whisper-small-en-q5");
}

TEST_F(AppDelegateTest, QuittingDropsARunningDownloadWithItsTemporaryFile) {
    AppDelegate& app = launch();
    ASSERT_TRUE(test::clickAsUser(app.mainWindow()->manageModelsButton()));
    // Clicking a model that is not downloaded starts its download through the downloader double.
    ASSERT_TRUE(clickModelButton("whisper-tiny-en-q5"));
    ASSERT_EQ(downloader.started.size(), 1);
    const QString models = paths.applicationSupport + "/Quorvane/Models";
    // The temporary file and the model's download lock.
    EXPECT_EQ(QDir(models).entryList(QDir::Files | QDir::Hidden).size(), 2);
    // Termination cancels the download and removes both files.
    app.applicationWillTerminate();
    EXPECT_TRUE(downloader.last().cancelled);
    EXPECT_TRUE(QDir(models).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// With nothing in the history, its button shows a notice in the pill and leaves the history
// closed.
TEST_F(AppDelegateTest, HistoryButtonWithoutContentShowsANotice) {
    AppDelegate& app = launch();
    ASSERT_TRUE(pill().onHistoryToggle);
    ASSERT_TRUE(test::clickAsUser(pill().historyButton()));
    EXPECT_EQ(pillText(), "No previous chats yet");
    EXPECT_FALSE(app.history()->isVisible());
}

#include "app/StatusMenu.h"

#include <QAction>
#include <QMenu>
#include <tuple>

// Each item runs its own callback once per trigger; the empty titles at 2 and 4 sit between
// groups, so the items used are 0, 1, 3 and 5.
TEST(StatusMenu, EachItemCallsItsOwnActionAndTheIconWaitsForATrayHost) {
    int opened = 0, toggled = 0, quitted = 0, preferences = 0;
    StatusMenu menu([&] { ++opened; }, [&] { ++toggled; }, [&] { ++quitted; });
    EXPECT_EQ(menu.menuTitles(),
              (QStringList{"Open Quorvane", "Preferences…", "", "Toggle Recording", "", "Quit"}));
    const QList<QAction*> items = menu.menu()->actions();
    ASSERT_EQ(items.size(), 6);
    // Triggering Preferences before onPreferences is set does nothing; the counts below show it.
    items[1]->trigger(); // no preferences callback yet: nothing happens
    menu.onPreferences = [&] { ++preferences; };
    items[0]->trigger();
    // The tuple compares all four counters in one assertion, so a trigger reaching the wrong
    // callback also fails.
    EXPECT_EQ(std::tuple(opened, preferences, toggled, quitted), std::tuple(1, 0, 0, 0));
    items[1]->trigger();
    EXPECT_EQ(std::tuple(opened, preferences, toggled, quitted), std::tuple(1, 1, 0, 0));
    items[3]->trigger();
    items[3]->trigger();
    EXPECT_EQ(std::tuple(opened, preferences, toggled, quitted), std::tuple(1, 1, 2, 0));
    items[5]->trigger();
    EXPECT_EQ(std::tuple(opened, preferences, toggled, quitted), std::tuple(1, 1, 2, 1));
    EXPECT_EQ(items[5]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // install() finds no tray host here, so the menu reports itself not shown.
    menu.install(); // the offscreen platform has no tray and there is no session bus here
    EXPECT_FALSE(menu.isShown());
}

// The pill's label and its gear button open the main window without moving the pill.
TEST_F(AppDelegateTest, ThePillsLabelAndGearOpenTheMainWindowAndLeaveThePillWhereItIs) {
    AppDelegate& app = launch();
    QWidget* main = app.mainWindow()->window();
    EXPECT_TRUE(main->isVisible()) << "shown at startup after the pill";
    // A pill frame at a known place; the checks below compare against its x and y.
    const Rect placed{100, 300, PillWindowController::idleW, PillWindowController::pillH};
    pill().window()->setFrame(placed);
    main->close();
    EXPECT_FALSE(main->isVisible());
    pill().onOpenUI();
    EXPECT_TRUE(main->isVisible());
    main->close();
    ASSERT_TRUE(test::clickAsUser(pill().settingsButton()));
    EXPECT_TRUE(main->isVisible());
    queue.advance(1.0);
    // A second after the gear click, the pill still sits at the place set above.
    EXPECT_EQ(pill().currentFrame().x, placed.x);
    EXPECT_EQ(pill().currentFrame().y, placed.y);

    // "Show Floating Pill" is the one that brings the pill back to its place.
    ASSERT_TRUE(test::clickAsUser(app.mainWindow()->showPillButton()));
    queue.advance(1.0);
    EXPECT_NE(pill().currentFrame().y, placed.y);
}

TEST_F(AppDelegateTest, ThePopUpChoosesThroughTheApplicationsRules) {
    AppDelegate& app = launch();
    QComboBox* popup = app.mainWindow()->modelPopup();
    // Setting the index alone does not raise activated(), so the helper emits it as a user's
    // choice in the list would.
    auto pick = [&](const QString& id) {
        popup->setCurrentIndex(popup->findData(id));
        emit popup->activated(popup->currentIndex());
    };
    toggleAfter(1.0);
    EXPECT_TRUE(app.mainWindow()->isRecording) << "the hotkey path copies the flag";
    pick("apple-en-US-server");
    // Refused while recording: the pill says so, nothing is saved, and the pop-up goes back to the
    // on-device model.
    EXPECT_EQ(pillText(), "Stop recording to change models");
    EXPECT_FALSE(defaults.stringForKey("selectedSTTModelID"));
    EXPECT_EQ(popup->currentData().toString(), "apple-en-US-ondevice") << "the pop-up returns";
    toggleAfter(1.0);
    EXPECT_FALSE(app.mainWindow()->isRecording);
    queue.advance(2.0);

    // Once idle, the pop-up's choice is saved, reaches the engine and the pill, and the test
    // status line starts with the selection.
    pick("apple-en-US-server");
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "apple-en-US-server");
    EXPECT_EQ(app.engine()->currentModel().id(), "apple-en-US-server");
    EXPECT_EQ(pillText(), "Model: Built-in EN-US Server");
    EXPECT_EQ(popup->currentData().toString(), "apple-en-US-server");
    EXPECT_TRUE(app.mainWindow()->modelTestStatusLabel()->text().startsWith(
        "Selected Built-in EN-US Server."));
}

TEST_F(AppDelegateTest, LiveTextResultsAndErrorsReachTheStatusLine) {
    AppDelegate& app = launch();
    // Reads the main window's status line as it is now.
    auto status = [&] { return app.mainWindow()->statusLabel()->text(); };
    toggleAfter(1.0);
    engineReports(&AppDelegate::handlePartialResult, "go forward");
    EXPECT_EQ(status(), "Go forward");
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");
    EXPECT_EQ(status(), "Pasted: Go forward ten meters");
    // Four seconds after the paste, the status line is back to its ready text.
    queue.advance(4.0);
    EXPECT_EQ(status(), "Ready - press Super+Space to start dictating");

    toggleAfter(1.0);
    EXPECT_TRUE(app.mainWindow()->isRecording);
    // An error shows in the status line and clears the main window's recording flag.
    engineReports(&AppDelegate::handleError, "Microphone access denied.");
    EXPECT_EQ(status(), "Microphone access denied.");
    EXPECT_FALSE(app.mainWindow()->isRecording);
}

TEST_F(AppDelegateTest, TheLaunchAtLoginSwitchDrivesTheLoginItemAndThePreference) {
    AppDelegate& app = launch();
    LoginSwitch* toggle = app.mainWindow()->launchAtLoginToggle();
    // Checked on the first launch, as the login default turns launchAtLogin on.
    EXPECT_TRUE(toggle->isChecked()) << "the first launch's default";
    // Turning the switch off saves false and unregisters the login item.
    ASSERT_TRUE(test::clickAsUser(toggle));
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), false);
    EXPECT_EQ(loginItems.unregistrations, 1);
    EXPECT_FALSE(loginItems.registered);

    // A failed registration keeps the user's choice all the same.
    loginItems.fail = true;
    // With registration failing, turning it on still saves true and leaves the switch checked.
    ASSERT_TRUE(test::clickAsUser(toggle));
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), true);
    EXPECT_TRUE(toggle->isChecked());

    delegate.reset();
    // Stored off before the next launch, the switch starts unchecked.
    defaults.setBool("launchAtLogin", false);
    launch();
    EXPECT_FALSE(delegate->mainWindow()->launchAtLoginToggle()->isChecked());
}

// start, stop and cancel do what they say at once, without the toggle's quarter second, and
// say so when there is nothing to do. A cancel pastes nothing and keeps nothing.
TEST_F(AppDelegateTest, StartStopAndCancelDoWhatTheySayOrSayTheresNothingToDo) {
    // stop and cancel with nothing recording answer "Not recording.", a second start answers
    // "Already recording.", and none of these wait for the toggle's quarter second.
    AppDelegate& app = launch();
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("stop"), "ok Not recording.");
    EXPECT_EQ(app.handleRemoteCommand("cancel"), "ok Not recording.");
    EXPECT_EQ(app.handleRemoteCommand("start"), "ok Recording started.");
    EXPECT_EQ(app.handleRemoteCommand("start"), "ok Already recording.");
    EXPECT_TRUE(app.isRecording());
    EXPECT_TRUE(app.mainWindow()->isRecording);
    EXPECT_EQ(pill().state(), PillState::recording);
    engineReports(&AppDelegate::handlePartialResult, "go forward");
    EXPECT_EQ(app.handleRemoteCommand("stop"), "ok Recording stopped.");
    EXPECT_EQ(pill().state(), PillState::processing);
    // Once stopped the engine is still processing, yet another stop answers "Not recording.".
    EXPECT_EQ(app.handleRemoteCommand("stop"), "ok Not recording.");
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");
    queue.advance(0.3);
    EXPECT_EQ(pasteboard.string(), "Go forward ten meters"); // shaped
    queue.advance(2.0);

    // Taken after the first paste so the check below covers only the cancelled dictation.
    const int writes = pasteboard.writes;
    EXPECT_EQ(app.handleRemoteCommand("start"), "ok Recording started.");
    ASSERT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::capturing);
    engineReports(&AppDelegate::handlePartialResult, "my secret words");
    EXPECT_EQ(app.history()->liveEntry(), "My secret words");
    // A cancel drops the live row and keeps the earlier completed entry only, pastes nothing even
    // 5 s later, and leaves no temporary file.
    EXPECT_EQ(app.handleRemoteCommand("cancel"), "ok Recording cancelled.");
    EXPECT_FALSE(app.isRecording());
    EXPECT_FALSE(app.mainWindow()->isRecording);
    EXPECT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::idle);
    EXPECT_EQ(pill().state(), PillState::idle);
    EXPECT_TRUE(app.history()->liveEntry().isEmpty());
    EXPECT_EQ(app.history()->completedEntries(), QStringList{"Go forward ten meters"});
    EXPECT_EQ(app.handleRemoteCommand("cancel"), "ok Not recording.");
    queue.advance(5.0);
    EXPECT_EQ(pasteboard.writes, writes) << "nothing pasted";
    EXPECT_TRUE(QDir(paths.temporary).entryList(QDir::Files).isEmpty());

    // The toggle keeps its own rule: the verbs neither wait for it nor reset it.
    queue.advance(1.0);
    // Toggle, then stop 0.1 s later, then toggle 0.1 s after that: 0.2 s after the first toggle it
    // is ignored, as the stop between left the toggle's clock as it was.
    EXPECT_EQ(app.handleRemoteCommand("toggle"), "ok Recording started.");
    queue.advance(0.1);
    EXPECT_EQ(app.handleRemoteCommand("stop"), "ok Recording stopped.");
    queue.advance(0.1);
    EXPECT_EQ(app.handleRemoteCommand("toggle"),
              "ok Ignored: the previous toggle was less than 0.25 s ago.");
}

// Hold to talk through the key grab: the press starts, the release stops; auto-repeat while
// held changes nothing; a hold shorter than 0.3 s transcribes nothing and says to hold.
TEST_F(AppDelegateTest, HoldToTalkStartsOnThePressAndStopsOnTheRelease) {
    // Hold to talk is stored before launch; Ctrl+Shift+Space is the press used here.
    defaults.setBool("holdToTalk", true);
    AppDelegate& app = launch();
    ASSERT_TRUE(app.holdToTalk());
    const KeyDown press{KEY_SPACE, Modifier::ctrl | Modifier::shift, false};
    // The same chord marked as a repeat, as the keyboard sends while the key stays down.
    KeyDown repeat = press;
    repeat.isRepeat = true;

    queue.advance(1.0);
    EXPECT_TRUE(keyEvents.pressThroughFilter(press));
    queue.runPending();
    EXPECT_TRUE(app.isRecording());
    // Twenty repeats 0.04 s apart hold the key 0.8 s; each is swallowed by the filter and none
    // stops or restarts the recording.
    for (int i = 0; i < 20; ++i) { // the keyboard's auto-repeat, 25 a second
        queue.advance(0.04);
        EXPECT_TRUE(keyEvents.pressThroughFilter(repeat)) << "swallowed";
        queue.runPending();
    }
    EXPECT_TRUE(app.isRecording()) << "auto-repeat neither stops nor restarts";
    EXPECT_EQ(audioEngines.made(), 2) << "one recording"; // the engine's own, then this one
    ASSERT_TRUE(keyEvents.releaseThroughFilter(press));
    queue.runPending();
    EXPECT_FALSE(app.isRecording());
    EXPECT_EQ(pill().state(), PillState::processing);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");
    queue.advance(0.3);
    EXPECT_EQ(pasteboard.string(), "Go forward ten meters"); // shaped
    queue.advance(2.0);

    // A tap: shorter than 0.3 s.
    struct Tap {
        double held;
        bool transcribed;
    } taps[] = {{0.1, false}, {0.29, false}, {0.35, true}};
    // Hold times 0.1 and 0.29 s fall under 0.3 s: the engine goes back to idle with a notice to
    // hold; 0.35 s is transcribed, and an empty final result ends it.
    for (const Tap& tap : taps) {
        SCOPED_TRACE(tap.held);
        // Two seconds between taps keep each press apart from the previous step.
        queue.advance(2.0);
        keyEvents.pressThroughFilter(press);
        queue.runPending();
        ASSERT_TRUE(app.isRecording());
        queue.advance(tap.held);
        keyEvents.releaseThroughFilter(press);
        queue.runPending();
        EXPECT_FALSE(app.isRecording());
        if (tap.transcribed) {
            EXPECT_EQ(pill().state(), PillState::processing);
            engineReports(&AppDelegate::handleFinalResult, QString());
        } else {
            EXPECT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::idle);
            EXPECT_EQ(pill().state(), PillState::notice);
            EXPECT_EQ(pillText(), "Hold the key while you speak.");
        }
    }

    // A recording started otherwise ends with the release of the next hold, however short.
    queue.advance(2.0);
    // Started by the remote verb, the recording ends at the release of the next hold even after
    // 0.05 s.
    EXPECT_EQ(app.handleRemoteCommand("start"), "ok Recording started.");
    keyEvents.pressThroughFilter(press);
    queue.runPending();
    queue.advance(0.05);
    keyEvents.releaseThroughFilter(press);
    queue.runPending();
    EXPECT_EQ(pill().state(), PillState::processing);

    // Back to press to start and stop: the key toggles, its release does nothing.
    engineReports(&AppDelegate::handleFinalResult, QString());
    // Back to press mode: saved as false, and then a press starts recording and its release leaves
    // it running.
    EXPECT_TRUE(app.setHoldToTalk(false));
    EXPECT_EQ(defaults.boolForKey("holdToTalk"), std::optional<bool>(false));
    queue.advance(2.0);
    keyEvents.pressThroughFilter(press);
    queue.runPending();
    queue.advance(1.0);
    keyEvents.releaseThroughFilter(press);
    queue.runPending();
    EXPECT_TRUE(app.isRecording());
}

// The microphone is chosen by the sound server's name; a recording uses it, and one whose
// choice is missing uses the default input and says which.
TEST_F(AppDelegateTest, TheChosenMicrophoneIsRecordedAndAMissingOneIsNamedInThePill) {
    // The sound server offers two inputs, by name and description.
    audioEngines.offered = {{"built_in_mic", "Built-in Microphone"}, {"usb_headset", "Headset"}};
    AppDelegate& app = launch();
    // An unknown name is refused; a known one is saved by its name and answered with its
    // description.
    EXPECT_EQ(app.handleRemoteCommand("microphone nope"), "error Unknown microphone: nope");
    EXPECT_EQ(app.handleRemoteCommand("microphone usb_headset"), "ok Microphone: Headset");
    EXPECT_EQ(defaults.stringForKey("microphone"), "usb_headset");
    toggleAfter(1.0);
    // The recording asks for the saved input by name.
    EXPECT_EQ(audioEngines.requestedInputs.back(), "usb_headset");
    EXPECT_EQ(pillText(), "Listening...");
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, QString());

    // With the headset gone, the saved name is still requested, recording goes on, and the pill
    // names the default input used.
    audioEngines.offered = {{"built_in_mic", "Built-in Microphone"}}; // the headset is gone
    toggleAfter(1.0);
    EXPECT_EQ(audioEngines.requestedInputs.back(), "usb_headset");
    EXPECT_EQ(pill().state(), PillState::recording);
    EXPECT_EQ(pillText(), "Chosen microphone not found. Using Built-in Microphone.");
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, QString());

    // "default" clears the saved choice and names the current default input.
    EXPECT_EQ(app.handleRemoteCommand("microphone default"),
              "ok Microphone: the default input (Built-in Microphone)");
    EXPECT_EQ(defaults.stringForKey("microphone"), std::nullopt);
    // When the inputs cannot be listed, the choice fails with the server's error.
    audioEngines.inputsError = "Connection refused";
    EXPECT_EQ(app.handleRemoteCommand("microphone usb_headset"),
              "error Cannot reach the sound server: Connection refused");
}

namespace {

// A press and release at `point` of `window`, sent to the widget there as a user's click
// arrives; fails unless that widget is `expected` or inside it.
::testing::AssertionResult clickIn(QWidget* window, QPoint point, QWidget* expected) {
    // childAt gives the deepest child at the point; an empty spot inside the window counts as the
    // window itself.
    QWidget* under = window->childAt(point);
    if (!under && window->rect().contains(point))
        under = window;
    // Fails when another widget covers the point, so a click that the user could not make does not
    // pass.
    if (under != expected && !expected->isAncestorOf(under))
        return ::testing::AssertionFailure()
               << "the widget there is " << (under ? under->metaObject()->className() : "nothing");
    // The point in the receiving widget's coordinates, and on screen, for the events below.
    const QPointF local(under->mapFrom(window, point));
    const QPointF global = under->mapToGlobal(local);
    // The pointer comes there first, as a user's does (an open list takes the hover).
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // A move first, with no button down, gives hover to the widget as a user's pointer would.
    QApplication::sendEvent(under, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Press with the left button down, then release with no buttons left down, as a real click
    // reports them.
    QApplication::sendEvent(under, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(under, &release);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult clickAtCentre(QWidget* control) {
    // Maps the control's centre into its window's coordinates and clicks there, so the control
    // must be the widget found at that point.
    return clickIn(control->window(), control->mapTo(control->window(), control->rect().center()),
                   control);
}

// The texts of a window's labels, to find what it says.
QStringList labelTexts(QWidget* window) {
    QStringList texts;
    // findChildren searches all descendants, so labels inside nested widgets are included.
    for (const ui::TextLabel* label : window->findChildren<ui::TextLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

// Where the program grabs no keys, the windows name the keys that really run its commands: the
// GNOME keybinding's keys, else those setup-shortcuts binds (Ctrl+Shift+Space, Super+I).
TEST_F(AppDelegateTest, WhereTheDesktopBindsTheHotkeysTheWindowsNameTheKeysBoundThere) {
    // One row per route by which hotkeys reach the program, with the keys each window should name.
    struct Row {
        HotkeyRoute route;
        const char* desktop;
        const char* toggle;
        const char* screenshot;
        const char* howTo; // the onboarding's step
    };
    const Row rows[] = {
        {HotkeyRoute::programGrabs, "GNOME", "Super+Space", "Super+I", "Press Super + Space"},
        {HotkeyRoute::desktopService, "KDE", "Super+Space", "Super+I", "Press Super + Space"},
        {HotkeyRoute::compositorBindings, "sway", "Ctrl+Shift+Space", "Super+I",
         "Press Ctrl + Shift + Space"},
        // GNOME: dictation bound by the user to Alt+D, the screenshot not yet bound.
        {HotkeyRoute::gnomeShortcuts, "ubuntu:GNOME", "Alt+D", "Super+I", "Press Alt + D"},
    };
    // The desktop variable is changed per row and set back after the loop.
    const QByteArray desktopBefore = qgetenv("XDG_CURRENT_DESKTOP");
    test::ScriptedGsettings settings(runner);
    const QString folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
    settings.values[test::ScriptedGsettings::kList] = "['" + folder + "custom0/']";
    settings.values[test::ScriptedGsettings::entry(folder + "custom0/", "command")] =
        "'" + QCoreApplication::applicationFilePath() + " toggle'";
    settings.values[test::ScriptedGsettings::entry(folder + "custom0/", "binding")] = "'<Alt>d'";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktop);
        qputenv("XDG_CURRENT_DESKTOP", row.desktop);
        keyEvents.route = row.route;
        // The program may install its own filter only where it grabs keys or a desktop service
        // hands them over.
        keyEvents.mayFilter =
            row.route == HotkeyRoute::programGrabs || row.route == HotkeyRoute::desktopService;
        // Onboarding is forced on every launch so its how-to step can be read.
        defaults.setBool("onboardingComplete", false);
        launch();
        EXPECT_EQ(pill().textLabel()->text(), QString("Click mic or ") + row.toggle);
        EXPECT_EQ(pill().screenshotButton()->toolTip(), QString("Open recent screenshots. Press ") +
                                                            row.screenshot +
                                                            " to paste the latest screenshot.");
        EXPECT_EQ(delegate->mainWindow()->statusLabel()->text(),
                  QString("Ready - press ") + row.toggle + " to dictate");
        EXPECT_TRUE(labelTexts(delegate->mainWindow()->window())
                        .contains(QString("Press ") + row.toggle + " to dictate."));
        ASSERT_NE(delegate->onboarding(), nullptr);
        EXPECT_TRUE(labelTexts(delegate->onboarding()->window()).contains(row.howTo))
            << labelTexts(delegate->onboarding()->window()).join(" | ").toStdString();
        delegate.reset();
    }
    qputenv("XDG_CURRENT_DESKTOP", desktopBefore);
}

// The Dictation rows of the Preferences window, used by clicks at their places: the hotkey's
// press or hold, and the microphone pop-up, which the main window's Microphone row follows.
TEST_F(AppDelegateTest, ThePreferencesDictationRowsChooseHoldAndTheMicrophone) {
    // Two inputs are offered before launch; one more is added later, while the window is open.
    audioEngines.offered = {{"built_in_mic", "Built-in Microphone"}, {"usb_headset", "Headset"}};
    AppDelegate& app = launch();
    app.showPreferences();
    PreferencesWindowController* prefs = app.preferences();
    ASSERT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->rowTitles("Dictation"), (QStringList{"Dictation hotkey", "Microphone"}));
    auto* keys = prefs->window()->findChild<DictationKeysChoice*>();
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->pressButton()->isChecked());
    // Clicking Hold saves true and switches the hotkeys to hold; clicking Press saves false and
    // switches them back to toggle.
    ASSERT_TRUE(clickAtCentre(keys->holdButton()));
    EXPECT_TRUE(keys->holdButton()->isChecked());
    EXPECT_EQ(defaults.boolForKey("holdToTalk"), std::optional<bool>(true));
    EXPECT_EQ(app.hotkeys()->dictationKeys(), HotkeyManager::DictationKeys::hold);
    ASSERT_TRUE(clickAtCentre(keys->pressButton()));
    EXPECT_EQ(defaults.boolForKey("holdToTalk"), std::optional<bool>(false));
    EXPECT_EQ(app.hotkeys()->dictationKeys(), HotkeyManager::DictationKeys::toggle);

    auto* microphones = prefs->window()->findChild<MicrophoneList*>();
    ASSERT_TRUE(microphones);
    // With nothing saved, the list shows the default input with its current description.
    EXPECT_EQ(microphones->currentText(), "Default input (Built-in Microphone)");
    // A headset plugged in after the window was made is there when the list opens.
    audioEngines.offered.push_back({"usb_speakerphone", "Speakerphone"});
    // Opening the list lists inputs again, so the later speakerphone is there: the default entry
    // and 3 devices make 4 entries, the speakerphone at index 3.
    ASSERT_TRUE(clickAtCentre(microphones));
    QAbstractItemView* view = microphones->view();
    ASSERT_TRUE(view->isVisible()) << "the list opened";
    ASSERT_EQ(microphones->count(), 4);
    const QModelIndex speakerphone = view->model()->index(3, 0);
    EXPECT_EQ(speakerphone.data().toString(), "Speakerphone");
    // The entry's centre in the coordinates of the list's own window, which is where the click is
    // sent.
    const QPoint at =
        view->viewport()->mapTo(view->window(), view->visualRect(speakerphone).center());
    ASSERT_TRUE(clickIn(view->window(), at, view->viewport()));
    EXPECT_EQ(defaults.stringForKey("microphone"), "usb_speakerphone");
    EXPECT_EQ(microphones->currentText(), "Speakerphone");
    // The saved input is present, so the Microphone row reads "Granted".
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::microphone).label->text(), "Granted");

    // Unplugged: the row reads missing, and the list keeps the choice, marked.
    audioEngines.offered.pop_back();
    // With the device unplugged, refreshing makes the row read "Missing".
    app.mainWindow()->refreshPermissions();
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::microphone).label->text(), "Missing");
    microphones->reload();
    // Reloaded, the list keeps the saved name and marks it as not connected.
    EXPECT_EQ(microphones->currentText(), "usb_speakerphone (not connected)");
    // A choice from the command line shows in the list at once.
    EXPECT_EQ(app.handleRemoteCommand("microphone default"),
              "ok Microphone: the default input (Built-in Microphone)");
    // The remote "default" moves the list to its first entry at once, and the row reads "Granted"
    // again.
    EXPECT_EQ(microphones->currentIndex(), 0);
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::microphone).label->text(), "Granted");
}

// GNOME's custom shortcuts report no release: hold is offered disabled, and says why.
TEST_F(AppDelegateTest, OnGnomeHoldToTalkIsNotOffered) {
    // The desktop variable is set for the launch only and unset right after it; the program cannot
    // install its own filter here.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    keyEvents.mayFilter = false;
    // Hold is stored as chosen, yet reads as off and cannot be switched on.
    defaults.setBool("holdToTalk", true); // chosen in another session
    AppDelegate& app = launch();
    qunsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_FALSE(app.holdToTalkAvailable());
    EXPECT_FALSE(app.holdToTalk());
    EXPECT_FALSE(app.setHoldToTalk(true));
    auto* keys = app.preferences()->window()->findChild<DictationKeysChoice*>();
    ASSERT_TRUE(keys);
    EXPECT_TRUE(keys->pressButton()->isChecked());
    // The Hold button is disabled with Press checked, and a label explains why.
    EXPECT_FALSE(keys->holdButton()->isEnabled());
    const QList<QLabel*> labels = app.preferences()->window()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text().startsWith("GNOME's custom shortcuts report no key release");
    }));
}
