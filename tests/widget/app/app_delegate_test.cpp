// The application's coordination on the doubles: startup, the dictation toggle,
// the engine's reports, model choice and termination, all on virtual time.
#include "FakeAudioEngine.h"
#include "FakeAuthorization.h"
#include "FakeDownloader.h"
#include "FakeKeyEvents.h"
#include "FakeLoginItems.h"
#include "FakeMainQueue.h"
#include "FakePasteboard.h"
#include "FakePaths.h"
#include "FakeScreens.h"
#include "FakeSpeechRecognizer.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"
#include "QueueClock.h"
#include "ScriptedProcessRunner.h"
#include "app/AppDelegate.h"
#include "engine/InProcessWhisper.h"
#include "engine/TranscriptionEngine.h"
#include "input/HotkeyManager.h"
#include "mainwindow/LoginSwitch.h"
#include "mainwindow/MainButton.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "models/ModelRuntimes.h"
#include "models/ModelStorage.h"
#include "onboarding/OnboardingWindowController.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "pill/SettingsButton.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/FloatingPanel.h"
#include "ui/TextLabel.h"

#include <QComboBox>
#include <QDir>
#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// whisper.cpp in the program as far as model choice sees it: what is loaded, and releases.
class LoadedWhisper final : public InProcessWhisper {
public:
    QString transcribe(const QString&, const std::optional<QString>&, const std::vector<float>&,
                       const ProcessCancellation*) override {
        return {};
    }
    void releaseModel() override {
        ++releases;
        loaded.clear();
    }
    QString loadedModelPath() const override { return loaded; }

    QString loaded;
    int releases = 0;
};

class AppDelegateTest : public testing::Test {
protected:
    AppDelegateTest() {
        recognizers.add("en-US");
        workspace.frontmost = RunningApplication{4242, "editor", "Editor", 77};
        pasteboard.text = "what the user had";
        defaults.setBool("onboardingComplete", true); // a returning user, unless a test says
    }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>(
            AppServices{queue, clock, defaults, paths, runner, recognizers, audioEngines,
                        authorization, keyEvents, workspace, pasteboard, screens, loginItems,
                        downloader, whisper},
            ui::Animator(ui::Animator::Instant));
        delegate->applicationDidFinishLaunching();
        queue.runPending();
        return *delegate;
    }
    PillWindowController& pill() { return *delegate->pill(); }
    QString pillText() { return pill().textLabel()->text(); }
    // Toggles through the hotkey path, `after` seconds after the previous step.
    void toggleAfter(double after) {
        queue.advance(after);
        delegate->toggleFromHotkey();
        queue.runPending();
    }
    // What the engine reports, as it would from its own thread.
    void engineReports(void (AppDelegate::*handler)(const QString&), const QString& text) {
        queue.post([this, handler, text] { (delegate.get()->*handler)(text); });
        queue.runPending();
    }

    InProcessWhisper* whisper = nullptr; // none unless a test gives one
    test::FakeMainQueue queue;
    test::QueueClock clock{queue};
    test::MemoryUserDefaults defaults;
    test::FakePaths paths;
    test::ScriptedProcessRunner runner;
    test::FakeSpeechRecognizerFactory recognizers;
    test::FakeAudioEngineFactory audioEngines;
    test::FakeAuthorization authorization;
    test::FakeKeyEvents keyEvents;
    test::FakeWorkspace workspace;
    test::FakePasteboard pasteboard;
    test::FakeScreens screens = test::FakeScreens::single();
    test::FakeLoginItems loginItems;
    test::FakeDownloader downloader;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(AppDelegateTest, StartupShowsThePillAndWiresEverything) {
    AppDelegate& app = launch();
    EXPECT_TRUE(pill().window()->isVisible());
    EXPECT_EQ(pill().state(), PillState::idle);
    EXPECT_FALSE(app.isRecording());
    EXPECT_TRUE(keyEvents.hasFilter()); // hotkeys installed
    EXPECT_TRUE(app.isAccessibilityPollRunning());
    EXPECT_TRUE(app.mainWindow()->window()->isVisible());
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::hotkeys).label->text(), "Active")
        << "read as soon as the grabs exist, not at the first poll";
    EXPECT_EQ(authorization.microphoneRequests(), 1); // asked once at every launch
    EXPECT_EQ(authorization.speechRequests(), 1);
}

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
    for (const Row& r : rows) {
        SCOPED_TRACE(r.where);
        defaults.setBool("onboardingComplete", false);
        paths.executable = r.executable;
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

        app.onboarding()->window()->close();
        EXPECT_TRUE(pill().window()->isVisible());
        EXPECT_TRUE(app.mainWindow()->window()->isVisible());
        EXPECT_EQ(defaults.boolForKey("onboardingComplete"), std::optional<bool>(true));
        queue.runPending();
        EXPECT_EQ(app.onboarding(), nullptr) << "dropped once it is done";
        delegate.reset();
    }
    launch(); // the next start: straight to the pill
    EXPECT_EQ(delegate->onboarding(), nullptr);
    EXPECT_TRUE(pill().window()->isVisible());
}

TEST_F(AppDelegateTest, RelaunchAsksTheApplicationToQuit) {
    defaults.setBool("onboardingComplete", false);
    AppDelegate& app = launch();
    int quits = 0;
    app.onQuitRequested = [&] { ++quits; };
    workspace.installedPrograms << paths.home + "/.local/opt/quorvane/bin/quorvane";
    app.onboarding()->relaunchFromApplications();
    ASSERT_EQ(workspace.started.size(), 1u);
    queue.advance(0.6);
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, AccessibilityPollGrabsTheHotkeysOnTheTickAfterAccessIsGranted) {
    keyEvents.mayFilter = false;
    AppDelegate& app = launch();
    EXPECT_FALSE(keyEvents.hasFilter());
    EXPECT_TRUE(app.isAccessibilityPollRunning());
    queue.advance(2.0);
    EXPECT_EQ(keyEvents.filterInstalls, 0) << "no access yet";

    keyEvents.mayFilter = true;
    queue.advance(1.5);
    EXPECT_EQ(keyEvents.filterInstalls, 0) << "nothing between two ticks";
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::hotkeys).label->text(), "Inactive");
    queue.advance(0.5);
    EXPECT_EQ(keyEvents.filterInstalls, 1);
    EXPECT_TRUE(keyEvents.hasFilter());
    EXPECT_TRUE(app.hotkeys()->filterActive());
    EXPECT_EQ(app.mainWindow()->row(PermissionKind::hotkeys).label->text(), "Active")
        << "the same tick brings the rows up to date";
    queue.advance(10.0);
    EXPECT_EQ(keyEvents.filterInstalls, 1) << "an active grab is left alone";
}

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

TEST_F(AppDelegateTest, LaunchAtLoginDefaultsOnceAndThenFollowsTheUser) {
    launch();
    EXPECT_EQ(defaults.boolForKey("launchAtLoginDefaultApplied"), true);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), true);
    EXPECT_EQ(loginItems.registrations, 1);

    // The user turned it off; later launches leave it off and register nothing.
    defaults.setBool("launchAtLogin", false);
    delegate.reset();
    loginItems.registrations = 0;
    launch();
    EXPECT_EQ(loginItems.registrations, 0);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), false);

    // A failing registration is ignored.
    defaults.setBool("launchAtLogin", true);
    loginItems.fail = true;
    delegate.reset();
    launch();
    EXPECT_EQ(loginItems.registrations, 1);
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), true);
}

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
    EXPECT_EQ(app.targetApp()->processIdentifier, 4242);
}

TEST_F(AppDelegateTest, FinalTextIsPastedIntoTheTargetAndRecorded) {
    AppDelegate& app = launch();
    toggleAfter(1.0);
    EXPECT_EQ(pill().state(), PillState::recording);
    engineReports(&AppDelegate::handlePartialResult, "go forward");
    EXPECT_EQ(app.history()->liveEntry(), "go forward");
    workspace.frontmost = RunningApplication{1, "other", "Other", 2}; // focus moved meanwhile
    toggleAfter(1.0);
    EXPECT_EQ(pill().state(), PillState::processing);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");

    EXPECT_EQ(pill().state(), PillState::success);
    EXPECT_EQ(app.history()->completedEntries().value(0), "go forward ten meters");
    EXPECT_FALSE(app.targetApp());
    queue.advance(0.3);
    EXPECT_EQ(pasteboard.string(), "go forward ten meters");
    ASSERT_FALSE(workspace.activations.empty());
    EXPECT_EQ(workspace.activations.back().processIdentifier, 4242); // where recording began
    queue.advance(1.0);
    EXPECT_EQ(pasteboard.string(), "what the user had");
}

// Where no program may press keys for another, the transcript waits on the clipboard and the
// pill tells the user to paste it.
TEST_F(AppDelegateTest, WithoutKeyInjectionThePillAsksTheUserToPaste) {
    keyEvents.mayPost = false;
    launch();
    toggleAfter(1.0);
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");
    EXPECT_EQ(pill().state(), PillState::success);
    EXPECT_EQ(pillText(), "Copied. Press Ctrl+V to paste.");
    EXPECT_EQ(pasteboard.string(), "go forward ten meters");
    queue.advance(3.0);
    EXPECT_TRUE(keyEvents.posted.empty());
    EXPECT_EQ(pasteboard.string(), "go forward ten meters") << "not restored";
}

TEST_F(AppDelegateTest, EmptyFinalPastesNothingButBlankTextIsPasted) {
    struct Case {
        const char* text;
        bool pasted;
        PillState state;
    } cases[] = {{"", false, PillState::idle}, {"   ", true, PillState::success}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        pasteboard.writes = 0;
        AppDelegate& app = launch();
        toggleAfter(1.0);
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

TEST_F(AppDelegateTest, ModelChoiceIsRefusedWhileRecordingOrWhenNotReady) {
    AppDelegate& app = launch();
    const STTModel server = *ModelPreferences::modelFor("apple-en-US-server");
    const STTModel tiny = *ModelPreferences::modelFor("whisper-tiny-en-q5");

    toggleAfter(1.0);
    app.selectModel(server);
    EXPECT_EQ(pillText(), "Stop recording to change models");
    EXPECT_FALSE(defaults.stringForKey("selectedSTTModelID"));
    app.testSelectedModel();
    EXPECT_EQ(pillText(), "Stop recording to test models");
    toggleAfter(1.0);
    queue.advance(2.0); // the engine delivers its final text 1.5 s after the stop
    ASSERT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::idle);

    app.selectModel(tiny); // not downloaded
    EXPECT_EQ(pillText(), "Download");
    EXPECT_FALSE(defaults.stringForKey("selectedSTTModelID"));

    app.selectModel(server);
    EXPECT_EQ(pillText(), "Model: Built-in EN-US Server");
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "apple-en-US-server");
    EXPECT_EQ(app.engine()->currentModel().id(), "apple-en-US-server");
}

TEST_F(AppDelegateTest, ChoosingAnotherModelReleasesTheLoadedWhisperModel) {
    if (!WhisperRuntime::isBuiltIn())
        GTEST_SKIP() << "built without whisper.cpp";
    LoadedWhisper loadedWhisper;
    whisper = &loadedWhisper;
    const STTModel tiny = *ModelPreferences::modelFor("whisper-tiny-en-q5");
    const STTModel server = *ModelPreferences::modelFor("apple-en-US-server");
    const ModelStorage storage(paths, &recognizers);
    ASSERT_TRUE(storage.ensureModelsDirectory());
    QFile file(*tiny.localModelURL(storage));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    AppDelegate& app = launch();

    app.selectModel(tiny);
    ASSERT_EQ(app.engine()->currentModel().id(), "whisper-tiny-en-q5");
    loadedWhisper.loaded = file.fileName(); // its first dictation loaded it
    const int before = loadedWhisper.releases;
    app.selectModel(tiny); // the same model again: kept
    EXPECT_EQ(loadedWhisper.releases, before);
    EXPECT_EQ(loadedWhisper.loaded, file.fileName());
    app.selectModel(server);
    EXPECT_EQ(loadedWhisper.releases, before + 1);
    EXPECT_EQ(loadedWhisper.loaded, QString());
}

TEST_F(AppDelegateTest, ModelTestReportsInThePill) {
    AppDelegate& app = launch();
    app.testSelectedModel();
    EXPECT_TRUE(queue.pumpUntil([&] { return pillText().startsWith("Test passed"); }))
        << pillText().toStdString();
    EXPECT_EQ(pillText(), "Test passed: Built-in EN-US");
    EXPECT_TRUE(app.mainWindow()->testModelButton()->isEnabled());
    EXPECT_FALSE(app.mainWindow()->modelTestStatusLabel()->text().isEmpty());

    recognizers.recognizers.clear(); // no recognizer any more
    queue.advance(5.0);
    app.testSelectedModel();
    EXPECT_EQ(app.mainWindow()->modelTestStatusLabel()->text(), "Testing Built-in EN-US...");
    EXPECT_FALSE(app.mainWindow()->testModelButton()->isEnabled());
    EXPECT_TRUE(queue.pumpUntil([&] { return pill().state() == PillState::error; }));
    EXPECT_EQ(pillText(),
              "Built-in Speech recognizer unavailable for Built-in Speech English (US) - "
              "On-Device.");
    EXPECT_EQ(app.mainWindow()->modelTestStatusLabel()->text(), pillText());

    recognizers.add("en-US");
    toggleAfter(1.0);
    ASSERT_TRUE(app.isRecording());
    app.testSelectedModel();
    EXPECT_EQ(app.mainWindow()->modelTestStatusLabel()->text(),
              "Stop recording before testing a model.");
}

TEST_F(AppDelegateTest, TerminationCancelsTheRecordingWithoutPasting) {
    AppDelegate& app = launch();
    toggleAfter(1.0);
    ASSERT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::capturing);
    app.applicationWillTerminate();
    EXPECT_EQ(app.engine()->phase(), TranscriptionEngine::Phase::idle);
    EXPECT_FALSE(app.isAccessibilityPollRunning());
    queue.advance(5.0);
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_TRUE(QDir(paths.temporary).entryList(QDir::Files).isEmpty());
}

TEST_F(AppDelegateTest, RemoteCommands) {
    AppDelegate& app = launch();
    EXPECT_EQ(app.handleRemoteCommand("bogus"), "error unknown command: bogus");
    EXPECT_FALSE(app.isRecording());
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("toggle"), "ok Recording started.");
    EXPECT_TRUE(app.isRecording());
    queue.advance(0.2);
    EXPECT_EQ(app.handleRemoteCommand("toggle"),
              "ok Ignored: the previous toggle was less than 0.25 s ago.");
    EXPECT_TRUE(app.isRecording());
    app.mainWindow()->window()->hide();
    EXPECT_EQ(app.handleRemoteCommand("activate"), "ok");
    EXPECT_TRUE(app.mainWindow()->window()->isVisible()) << "a second copy opens the main window";

    // A model chosen from the command line reaches the engine and the pill, by the app's
    // own rules.
    EXPECT_EQ(app.handleRemoteCommand("select apple-en-US-server"),
              "error Stop recording to change models");
    queue.advance(1.0);
    EXPECT_EQ(app.handleRemoteCommand("toggle"), "ok Recording stopped.");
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
    EXPECT_EQ(app.handleRemoteCommand("select apple-en-US-ondevice"),
              "error Model: Built-in EN-US until Quorvane quits; the settings could not be saved.");
    EXPECT_EQ(app.engine()->currentModel().id(), "apple-en-US-ondevice");
}

TEST_F(AppDelegateTest, TheModelSettingsPanelChoosesThroughTheAppAndFollowsItsAnswer) {
    AppDelegate& app = launch();
    ModelSettingsWindowController* panel = app.modelSettings();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    app.history()->finalizeLive("earlier words");
    app.history()->open();
    ASSERT_TRUE(app.history()->isVisible());

    app.mainWindow()->window()->close(); // hidden: "Manage" brings it back first
    ASSERT_TRUE(app.mainWindow()->manageModelsButton()->isEnabled());
    app.mainWindow()->manageModelsButton()->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(app.mainWindow()->window()->isVisible());
    EXPECT_FALSE(app.history()->isVisible());
    EXPECT_EQ(panel->selectedModel().id(), "apple-en-US-ondevice");

    // Refused while recording: the panel keeps the old choice.
    toggleAfter(1.0);
    panel->selectPressed("apple-en-US-server");
    EXPECT_EQ(pillText(), "Stop recording to change models");
    EXPECT_EQ(panel->selectedModel().id(), "apple-en-US-ondevice");
    toggleAfter(1.0);
    queue.advance(2.0);

    panel->selectPressed("apple-en-US-server");
    EXPECT_EQ(pillText(), "Model: Built-in EN-US Server");
    EXPECT_EQ(panel->selectedModel().id(), "apple-en-US-server");
    EXPECT_EQ(panel->currentModelLabel()->text(), "Using Built-in EN-US Server");
    EXPECT_EQ(defaults.stringForKey("selectedSTTModelID"), "apple-en-US-server");
}

TEST_F(AppDelegateTest, QuittingDropsARunningDownloadWithItsTemporaryFile) {
    AppDelegate& app = launch();
    app.modelSettings()->downloadPressed("whisper-tiny-en-q5");
    ASSERT_EQ(downloader.started.size(), 1);
    const QString models = paths.applicationSupport + "/Quorvane/Models";
    EXPECT_EQ(QDir(models).entryList(QDir::Files | QDir::Hidden).size(), 1);
    app.applicationWillTerminate();
    EXPECT_TRUE(downloader.last().cancelled);
    EXPECT_TRUE(QDir(models).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AppDelegateTest, HistoryButtonWithoutContentShowsANotice) {
    AppDelegate& app = launch();
    ASSERT_TRUE(pill().onHistoryToggle);
    pill().onHistoryToggle();
    EXPECT_EQ(pillText(), "No previous chats yet");
    EXPECT_FALSE(app.history()->isVisible());
}

#include "app/StatusMenu.h"

#include <QAction>
#include <QMenu>
#include <tuple>

TEST(StatusMenu, EachItemCallsItsOwnActionAndTheIconWaitsForATrayHost) {
    int opened = 0, toggled = 0, quitted = 0;
    StatusMenu menu([&] { ++opened; }, [&] { ++toggled; }, [&] { ++quitted; });
    EXPECT_EQ(menu.menuTitles(),
              (QStringList{"Open Quorvane", "", "Toggle Recording", "", "Quit"}));
    const QList<QAction*> items = menu.menu()->actions();
    ASSERT_EQ(items.size(), 5);
    items[0]->trigger();
    EXPECT_EQ(std::tuple(opened, toggled, quitted), std::tuple(1, 0, 0));
    items[2]->trigger();
    items[2]->trigger();
    EXPECT_EQ(std::tuple(opened, toggled, quitted), std::tuple(1, 2, 0));
    items[4]->trigger();
    EXPECT_EQ(std::tuple(opened, toggled, quitted), std::tuple(1, 2, 1));
    EXPECT_EQ(items[4]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    menu.install(); // the offscreen platform has no tray and there is no session bus here
    EXPECT_FALSE(menu.isShown());
}

TEST_F(AppDelegateTest, ThePillsLabelAndGearOpenTheMainWindowAndLeaveThePillWhereItIs) {
    AppDelegate& app = launch();
    QWidget* main = app.mainWindow()->window();
    EXPECT_TRUE(main->isVisible()) << "shown at startup after the pill";
    const Rect placed{100, 300, PillWindowController::idleW, PillWindowController::pillH};
    pill().window()->setFrame(placed);
    main->close();
    EXPECT_FALSE(main->isVisible());
    pill().onOpenUI();
    EXPECT_TRUE(main->isVisible());
    main->close();
    pill().onSettingsToggle();
    EXPECT_TRUE(main->isVisible());
    queue.advance(1.0);
    EXPECT_EQ(pill().currentFrame().x, placed.x);
    EXPECT_EQ(pill().currentFrame().y, placed.y);

    // "Show Floating Pill" is the one that brings the pill back to its place.
    app.mainWindow()->showPillButton()->click();
    queue.advance(1.0);
    EXPECT_NE(pill().currentFrame().y, placed.y);
}

TEST_F(AppDelegateTest, ThePopUpChoosesThroughTheApplicationsRules) {
    AppDelegate& app = launch();
    QComboBox* popup = app.mainWindow()->modelPopup();
    auto pick = [&](const QString& id) {
        popup->setCurrentIndex(popup->findData(id));
        emit popup->activated(popup->currentIndex());
    };
    toggleAfter(1.0);
    EXPECT_TRUE(app.mainWindow()->isRecording) << "the hotkey path copies the flag";
    pick("apple-en-US-server");
    EXPECT_EQ(pillText(), "Stop recording to change models");
    EXPECT_FALSE(defaults.stringForKey("selectedSTTModelID"));
    EXPECT_EQ(popup->currentData().toString(), "apple-en-US-ondevice") << "the pop-up returns";
    toggleAfter(1.0);
    EXPECT_FALSE(app.mainWindow()->isRecording);
    queue.advance(2.0);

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
    auto status = [&] { return app.mainWindow()->statusLabel()->text(); };
    toggleAfter(1.0);
    engineReports(&AppDelegate::handlePartialResult, "go forward");
    EXPECT_EQ(status(), "go forward");
    toggleAfter(1.0);
    engineReports(&AppDelegate::handleFinalResult, "go forward ten meters");
    EXPECT_EQ(status(), "Pasted: go forward ten meters");
    queue.advance(4.0);
    EXPECT_EQ(status(), "Ready - press Super+Space to start dictating");

    toggleAfter(1.0);
    EXPECT_TRUE(app.mainWindow()->isRecording);
    engineReports(&AppDelegate::handleError, "Microphone access denied.");
    EXPECT_EQ(status(), "Microphone access denied.");
    EXPECT_FALSE(app.mainWindow()->isRecording);
}

TEST_F(AppDelegateTest, TheLaunchAtLoginSwitchDrivesTheLoginItemAndThePreference) {
    AppDelegate& app = launch();
    LoginSwitch* toggle = app.mainWindow()->launchAtLoginToggle();
    EXPECT_TRUE(toggle->isChecked()) << "the first launch's default";
    toggle->click();
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), false);
    EXPECT_EQ(loginItems.unregistrations, 1);
    EXPECT_FALSE(loginItems.registered);

    // A failed registration keeps the user's choice all the same.
    loginItems.fail = true;
    toggle->click();
    EXPECT_EQ(defaults.boolForKey("launchAtLogin"), true);
    EXPECT_TRUE(toggle->isChecked());

    delegate.reset();
    defaults.setBool("launchAtLogin", false);
    launch();
    EXPECT_FALSE(delegate->mainWindow()->launchAtLoginToggle()->isChecked());
}
