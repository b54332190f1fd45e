/*
 * Acts as the application's coordinator: at launch it builds the transcription engine, the panels,
 * the pill, the hotkeys, the main window, the preferences and the login registration in a set
 * order, and routes each controller's callbacks back into itself. Every callback holds a Lifetime
 * watch and does nothing once the delegate is gone. Engine reports, which may come from any
 * thread, are also posted to the main queue. A repeating timer checks key access and refreshes the
 * permission rows. Remote commands arrive as text and are answered with "ok" or "error" strings.
 */
#include "app/AppDelegate.h"

#include "downloads/ModelDownloadManager.h"
#include "engine/LocalTranscriber.h"
#include "engine/MicrophoneChoice.h"
#include "engine/TranscriptionEngine.h"
#include "input/DesktopShortcuts.h"
#include "input/HotkeyManager.h"
#include "input/TextInjector.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelPreferences.h"
#include "onboarding/OnboardingWindowController.h"
#include "pill/HistoryWindowController.h"
#include "pill/PillPanel.h"
#include "pill/PillWindowController.h"
#include "platform/Authorization.h"
#include "platform/Clock.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesWindowController.h"
#include "preferences/UserWordsFile.h"
#include "screenshots/RecentImagePickerWindowController.h"
#include "screenshots/ScreenshotPasteLoader.h"
#include "settings/ModelSettingsWindowController.h"
#include "ui/FloatingPanel.h"

namespace quorvane {
namespace {

// Seconds between key-access checks. Each check retries the hotkey grabs once keys may be filtered
// and posted, and redraws the main window's permission rows.
constexpr double kAccessibilityPollInterval = 2.0;
// How long the delegate's end waits for a desktop-shortcut reading still running.
constexpr double kShortcutReadWaitSeconds = 2.0;
const QString kLaunchAtLogin = QStringLiteral("launchAtLogin");
// Written once, on the first launch, so that the default of launch-at-login being on never
// overrides a later choice of off.
const QString kLaunchAtLoginDefaultApplied = QStringLiteral("launchAtLoginDefaultApplied");
const QString kHoldToTalk = QStringLiteral("holdToTalk");

} // namespace

// storage_ is built from the delegate's own copy s_, which the header declares before it. The
// pointer to s_.recognizers therefore lives as long as the delegate.
AppDelegate::AppDelegate(AppServices services, ui::Animator animator)
    : s_(services)
    , animator_(std::move(animator))
    , storage_(s_.paths, &s_.recognizers) {}

// The engine is held by a shared pointer, so clearing its callbacks drops the closures that
// capture this pointer in case the engine outlives the delegate.
AppDelegate::~AppDelegate() {
    accessibilityTimer_.cancel();
    shortcutReads_.finish(kShortcutReadWaitSeconds); // a gsettings read takes milliseconds
    if (transcriptionEngine_) {
        transcriptionEngine_->onPartialResult = nullptr;
        transcriptionEngine_->onFinalResult = nullptr;
        transcriptionEngine_->onError = nullptr;
        transcriptionEngine_->onInputFallback = nullptr;
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    // A second call returns at once, so controllers are never made twice.
    if (launched_)
        return;
    launched_ = true;
    setupTranscriptionEngine();
    // The history panel must exist before the pill's frame callback below, which calls it without
    // a null check.
    historyController_ =
        std::make_unique<HistoryWindowController>(s_.mainQueue, s_.screens, s_.pasteboard);
    setupImagePicker();
    setupModelSettings();

    // Comes before the pill, which receives hotkeyNames_ right after it is made. It also comes
    // before setupHotkey, whose hold-to-talk mode depends on desktopShortcuts_.
    setupDesktopShortcuts();
    const STTModel selected = ModelPreferences::selectedModel(s_.userDefaults);
    pillController_ =
        std::make_unique<PillWindowController>(s_.mainQueue, s_.screens, animator_, selected);
    pillController_->setHotkeyNames(hotkeyNames_);
    const Lifetime::Watch alive = lifetime_.watch();
    // Turns a member-function pointer into a closure that checks the watch first, so a pill event
    // fired after destruction is ignored. Any arguments are forwarded unchanged.
    auto guarded = [alive, this](auto action) {
        return [alive, this, action](auto&&... args) {
            if (alive.alive())
                (this->*action)(std::forward<decltype(args)>(args)...);
        };
    };
    pillController_->onToggle = guarded(&AppDelegate::toggleRecording);
    pillController_->onOpenUI = guarded(&AppDelegate::showMainWindow);
    // Both controllers are read here, and the image picker follows the screenshot button only
    // while it is visible.
    pillController_->onFrameChanged = [alive, this](const Rect& frame) {
        if (!alive.alive())
            return;
        historyController_->updatePosition(frame);
        if (imagePickerController_ && imagePickerController_->isVisible())
            imagePickerController_->updatePosition(pillController_->screenshotButtonScreenFrame());
    };
    pillController_->onHistoryToggle = guarded(&AppDelegate::toggleHistory);
    pillController_->onScreenshotPaste = guarded(&AppDelegate::toggleDesktopImagePicker);
    pillController_->onSettingsToggle = guarded(&AppDelegate::showMainWindow);
    pillController_->setSelectedModel(selected);

    // Must come before setupHotkey and setupLaunchAtLogin, because both dereference mainWindow_.
    setupMainWindow();
    setupHotkey();
    setupPreferences();
    setupLaunchAtLogin();
    // A missing key counts as not complete, so a fresh profile takes the first-run path.
    if (!s_.userDefaults.boolForKey(QStringLiteral("onboardingComplete")).value_or(false)) {
        // First run: the pill and the main window wait for the onboarding to close.
        showOnboarding(!isInApplicationsFolder());
        requestPermissions();
        return;
    }
    // The permission requests go out on both paths; only the showing of the pill and the main
    // window waits for onboarding.
    pillController_->show();
    mainWindow_->show();
    requestPermissions();
}

void AppDelegate::setupTranscriptionEngine() {
    // The delegate keeps the local transcriber and also passes it to the engine, so the two share
    // one instance.
    auto local =
        std::make_shared<LocalTranscriber>(storage_, s_.processRunner, s_.paths, s_.whisper);
    localTranscriber_ = local;
    transcriptionEngine_ = TranscriptionEngine::create({s_.mainQueue, s_.clock, s_.userDefaults,
                                                        s_.paths, s_.audioEngines, s_.authorization,
                                                        s_.recognizers, storage_, local});
    // The engine may call from any thread; every effect happens on the main queue, in order.
    const Lifetime::Watch alive = lifetime_.watch();
    // Copies the text into the posted task, and checks the watch when the task runs on the main
    // queue, not when the engine calls.
    auto hop = [alive, this](void (AppDelegate::*handler)(const QString&)) {
        return [alive, this, handler](const QString& text) {
            s_.mainQueue.post([alive, this, handler, text] {
                if (alive.alive())
                    (this->*handler)(text);
            });
        };
    };
    transcriptionEngine_->onPartialResult = hop(&AppDelegate::handlePartialResult);
    transcriptionEngine_->onFinalResult = hop(&AppDelegate::handleFinalResult);
    transcriptionEngine_->onError = hop(&AppDelegate::handleError);
    transcriptionEngine_->onInputFallback = hop(&AppDelegate::handleInputFallback);
}

void AppDelegate::setupHotkey() {
    hotkeyManager_ = std::make_unique<HotkeyManager>(s_.keyEvents, s_.mainQueue, s_.clock);
    const Lifetime::Watch alive = lifetime_.watch();
    hotkeyManager_->onToggle = [alive, this] {
        if (alive.alive())
            toggleFromHotkey();
    };
    hotkeyManager_->onPasteLatestScreenshot = [alive, this] {
        if (alive.alive())
            pasteLatestDesktopImageFromHotkey();
    };
    hotkeyManager_->onHoldPressed = [alive, this] {
        if (alive.alive())
            holdKeyPressed();
    };
    hotkeyManager_->onHoldReleased = [alive, this] {
        if (alive.alive())
            holdKeyReleased();
    };
    // The starting mode comes from holdToTalk(), which is false wherever desktop shortcuts stand
    // in for the grabs.
    hotkeyManager_->setDictationKeys(holdToTalk() ? HotkeyManager::DictationKeys::hold
                                                  : HotkeyManager::DictationKeys::toggle);
    hotkeyManager_->start();
    mainWindow_->hotkeyManager = hotkeyManager_.get();
    mainWindow_->refreshPermissions(); // the hotkeys row reads the grabs from now on
    // The returned handle is kept so that termination and the destructor can cancel the poll.
    accessibilityTimer_ = s_.mainQueue.every(kAccessibilityPollInterval, [alive, this] {
        if (!alive.alive())
            return;
        if (s_.keyEvents.mayFilterAndPostKeys())
            hotkeyManager_->retryWithKeyAccess();
        mainWindow_->refreshPermissions();
    });
}

MicrophoneChoice::Outcome AppDelegate::chooseMicrophone(const QString& name) {
    const MicrophoneChoice::Outcome outcome =
        MicrophoneChoice::choose(s_.userDefaults, s_.audioEngines, name);
    // A refused name changes nothing: no refresh and no onMicrophoneChosen call.
    if (outcome.chosen) {
        // The next recording uses it; the Microphone row reads it now.
        mainWindow_->refreshPermissions();
        if (onMicrophoneChosen)
            onMicrophoneChosen();
    }
    return outcome;
}

bool AppDelegate::holdToTalkAvailable() const {
    // GNOME's custom shortcuts run a command on the press only.
    return !desktopShortcuts_;
}

bool AppDelegate::holdToTalk() const {
    // A stored true is ignored while hold is unavailable, so the hotkeys never wait for a release
    // that is not reported.
    return holdToTalkAvailable() && s_.userDefaults.boolForKey(kHoldToTalk).value_or(false);
}

bool AppDelegate::setHoldToTalk(bool hold) {
    // When refused, nothing is stored and the keys stay as they are.
    if (hold && !holdToTalkAvailable())
        return false;
    const bool saved = s_.userDefaults.setBool(kHoldToTalk, hold);
    // The keys switch even when saving fails, so the choice holds until the program quits.
    // hotkeyManager_ is null before setupHotkey.
    if (hotkeyManager_)
        hotkeyManager_->setDictationKeys(hold ? HotkeyManager::DictationKeys::hold
                                              : HotkeyManager::DictationKeys::toggle);
    return saved;
}

void AppDelegate::setupLaunchAtLogin() {
    UserDefaults& d = s_.userDefaults;
    // On the first launch only, this turns launch-at-login on. After that the stored value wins,
    // so a user who switched it off stays off.
    if (!d.boolForKey(kLaunchAtLoginDefaultApplied).value_or(false)) {
        d.setBool(kLaunchAtLoginDefaultApplied, true);
        d.setBool(kLaunchAtLogin, true);
    }
    // Registration is repeated on each launch while the setting is on.
    if (d.boolForKey(kLaunchAtLogin).value_or(false)) {
        QString ignored; // a failed registration keeps the user's choice; nothing is shown
        s_.loginItems.registerMainApp(&ignored);
    }
    mainWindow_->setLaunchAtLoginEnabled(d.boolForKey(kLaunchAtLogin).value_or(false));
    // Holds the services, not the delegate: the choice is stored whatever else is going on.
    UserDefaults& defaults = s_.userDefaults;
    LoginItems& loginItems = s_.loginItems;
    mainWindow_->onLaunchAtLoginChange = [&defaults, &loginItems](bool enabled) {
        defaults.setBool(kLaunchAtLogin, enabled);
        QString ignored; // a failed change keeps the user's choice; nothing is shown
        if (enabled)
            loginItems.registerMainApp(&ignored);
        else
            loginItems.unregisterMainApp(&ignored);
    };
}

void AppDelegate::requestPermissions() {
    // Both questions at once; the answers are read again where they matter.
    s_.authorization.requestMicrophoneAccess([](bool) {});
    s_.authorization.requestSpeechRecognitionAuthorization([](AuthorizationStatus) {});
}

void AppDelegate::applicationShouldHandleReopen() {
    showMainWindow();
}

void AppDelegate::showMainWindow() {
    if (mainWindow_)
        mainWindow_->show();
}

void AppDelegate::applicationWillTerminate() {
    // The handle is also replaced with an empty one after cancelling, so that the stopped timer is
    // no longer held.
    accessibilityTimer_.cancel();
    accessibilityTimer_ = TimerHandle();
    if (transcriptionEngine_)
        transcriptionEngine_->cancelRecording();
    // A download under way is dropped with its temporary file.
    if (modelSettingsController_)
        modelSettingsController_->downloads().cancel();
}

// Whole-word commands are matched exactly. "microphone " and "select " are prefixes, and mid(11)
// and mid(7) skip exactly their lengths, so "microphone default" passes "default". An unknown
// command is echoed, cut to 40 characters.
QString AppDelegate::handleRemoteCommand(const QString& command) {
    if (command == QLatin1String("activate")) {
        applicationShouldHandleReopen();
        return QStringLiteral("ok");
    }
    if (command == QLatin1String("toggle")) {
        switch (toggleFromHotkey()) {
        case ToggleOutcome::started:
            return QStringLiteral("ok Recording started.");
        case ToggleOutcome::stopped:
            return QStringLiteral("ok Recording stopped.");
        // Only a toggle dropped by the 0.25 s debounce falls through to the message below.
        case ToggleOutcome::ignored:
            break;
        }
        return QStringLiteral("ok Ignored: the previous toggle was less than 0.25 s ago.");
    }
    if (command == QLatin1String("start"))
        return startRecording() ? QStringLiteral("ok Recording started.")
                                : QStringLiteral("ok Already recording.");
    if (command == QLatin1String("stop"))
        return stopRecording() ? QStringLiteral("ok Recording stopped.")
                               : QStringLiteral("ok Not recording.");
    if (command == QLatin1String("cancel"))
        return cancelRecording() ? QStringLiteral("ok Recording cancelled.")
                                 : QStringLiteral("ok Not recording.");
    if (command.startsWith(QLatin1String("microphone "))) {
        const MicrophoneChoice::Outcome outcome = chooseMicrophone(command.mid(11));
        return (outcome.chosen ? QStringLiteral("ok ") : QStringLiteral("error ")) +
               outcome.message;
    }
    if (command.startsWith(QLatin1String("select ")))
        return handleRemoteSelect(command.mid(7));
    if (command == QLatin1String("paste-screenshot"))
        return handleRemotePasteScreenshot();
    if (command == QLatin1String("preferences")) {
        showPreferences();
        return QStringLiteral("ok");
    }
    return QStringLiteral("error unknown command: ") + command.left(40);
}

QString AppDelegate::handleRemoteSelect(const QString& id) {
    const std::optional<STTModel> model = ModelPreferences::modelFor(id);
    // An unknown id is echoed, cut to 80 characters.
    if (!model)
        return QStringLiteral("error Unknown model: ") + id.left(80);
    switch (selectModel(*model)) {
    case SelectOutcome::chosen:
        break;
    // Reported as an error even though the model did switch; only the saving failed.
    case SelectOutcome::chosenNotSaved:
        return QStringLiteral("error Model: ") + model->shortName() +
               QStringLiteral(" until Quorvane quits; the settings could not be saved.");
    case SelectOutcome::refusedWhileRecording:
        return QStringLiteral("error Stop recording to change models");
    case SelectOutcome::unavailable:
        return QStringLiteral("error ") + model->statusText(storage_) + QStringLiteral(": ") +
               model->name();
    }
    return QStringLiteral("ok Model: ") + model->shortName();
}

AppDelegate::ToggleOutcome AppDelegate::toggleFromHotkey() {
    const ToggleOutcome outcome = toggleRecording();
    // The main window's flag is copied after every toggle through this path, including ignored
    // ones.
    mainWindow_->isRecording = isRecording_;
    return outcome;
}

void AppDelegate::toggleHistory() {
    // The picker always closes first, so the two panels are never open together.
    imagePickerController_->close();
    if (historyController_->hasContent()) {
        historyController_->updatePosition(pillController_->currentFrame());
        pillController_->setHistoryOpen(historyController_->toggle());
    } else {
        historyController_->close();
        pillController_->setHistoryOpen(false);
        pillController_->showNotice(QStringLiteral("No previous chats yet"));
    }
}

} // namespace quorvane
