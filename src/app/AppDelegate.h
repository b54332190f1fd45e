#pragma once

#include "app/AppServices.h"
#include "engine/MicrophoneChoice.h"
#include "input/PasteKeystroke.h"
#include "models/ModelStorage.h"
#include "platform/BackgroundWork.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Words.h"
#include "platform/Workspace.h"
#include "ui/Animator.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class HistoryWindowController;
class DesktopShortcuts;
class HotkeyManager;
class LocalTranscriber;
class ModelSettingsWindowController;
class MainWindowController;
class OnboardingWindowController;
class PreferencesWindowController;
class UserWordsFile;
class PillWindowController;
class RecentImagePickerWindowController;
struct RecentDesktopImage;
class ScreenshotPasteLoader;
class STTModel;
class TranscriptionEngine;

// The hub of the application: creates one of every controller in a fixed order,
// wires their callbacks, and coordinates dictation and the model choice.
class AppDelegate {
public:
    explicit AppDelegate(AppServices services, ui::Animator animator = ui::Animator());
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Startup after the single-instance check: engine, panels, pill, hotkeys with the
    // accessibility poll, launch at login, then the pill on screen and the permission requests.
    void applicationDidFinishLaunching();
    // The program was opened again (a second copy or "Open Quorvane"): bring it forward.
    void applicationShouldHandleReopen();
    // Stops the accessibility poll and abandons a running recording: nothing is pasted.
    void applicationWillTerminate();
    // A command from another copy of the program ("activate", "toggle", "start", "stop",
    // "cancel", "select ID", "microphone NAME", "paste-screenshot", "preferences"); returns
    // "ok", "ok <what was done>" or "error <why>".
    QString handleRemoteCommand(const QString& command);

    // What a toggle did.
    enum class ToggleOutcome { started, stopped, ignored };
    // What a model choice did.
    enum class SelectOutcome { chosen, chosenNotSaved, refusedWhileRecording, unavailable };

    // Dictation coordination. A toggle within toggleDebounce seconds of the previous one is
    // ignored.
    static constexpr double toggleDebounce = 0.25;
    ToggleOutcome toggleRecording();
    // The plain verbs, without the toggle's 0.25 s rule: false when there was nothing to do
    // (already recording; not recording). A cancel pastes nothing and keeps nothing.
    bool startRecording();
    bool stopRecording();
    bool cancelRecording();
    // Hold-to-talk: the press starts a recording, the release stops it. A release less than
    // 0.3 s after the press that started it cancels instead and the pill says to hold the key.
    void holdKeyPressed();
    void holdKeyReleased();
    // "Hold to talk" instead of "Press to start and stop" for the dictation hotkeys. Not
    // available where GNOME's shortcuts stand in for the hotkeys: they report no release.
    bool holdToTalkAvailable() const;
    bool holdToTalk() const;
    // Stores the choice and applies it to the hotkeys; false when it was not saved (it holds
    // until the program quits) or hold is not available here (nothing changes).
    bool setHoldToTalk(bool hold);
    // Chooses the microphone by the sound server's name, or "default"; the next recording
    // uses it. Refused (nothing changes) for a name the server does not offer.
    MicrophoneChoice::Outcome chooseMicrophone(const QString& name);
    // Called after every successful choice (the preferences follow it).
    std::function<void()> onMicrophoneChosen;
    // The engine's reports, with the recognizer's words; the pill, the main window and the
    // history show them shaped (shapedText), and the paste carries them shaped.
    void handlePartialResult(const QString& heard);
    void handleFinalResult(const QString& heard);
    void handleError(const QString& message);
    // The chosen microphone is missing: the recording says which input it uses instead.
    void handleInputFallback(const QString& message);
    SelectOutcome selectModel(const STTModel& model);
    void testSelectedModel();

    // What the screenshot hotkey did.
    enum class ScreenshotOutcome { pasting, ignored, refusedWhileRecording };

    // Screenshot coordination. A hotkey within 0.35 s of the previous one is ignored; during a
    // dictation the pill says to stop it first.
    ScreenshotOutcome pasteLatestDesktopImageFromHotkey();
    void toggleDesktopImagePicker();
    // Says which screenshot is pasted, brings the target forward and reads the file on a
    // thread of its own (ScreenshotPasteLoader); once read, shows it, and 0.2 s after the
    // call (or once read, when that takes longer) puts it on the pasteboard; 0.05 s after
    // that sends Ctrl+V. "Pasteboard failed" when it is refused. A later paste replaces one
    // still under way.
    void pasteDesktopImage(const RecentDesktopImage& image,
                           const std::optional<RunningApplication>& targetApp);
    // True while a paste's screenshot is being read.
    bool isReadingScreenshot() const;
    // The application in front, unless it is this program; none when nothing is in front.
    std::optional<RunningApplication> currentContextApplication() const;

    // The hotkey and remote path: toggle, then the main window's recording flag.
    ToggleOutcome toggleFromHotkey();
    void showMainWindow();
    // Opens the Preferences window (the tray's "Preferences…", `quorvane preferences`).
    void showPreferences();
    // "Manage": the history panel closes, the main window comes forward, and the model
    // settings panel opens beside its "Manage" button.
    void openModelSettingsFromMain();

    bool isRecording() const { return isRecording_; }
    const std::optional<RunningApplication>& targetApp() const { return targetApp_; }
    PillWindowController* pill() const { return pillController_.get(); }
    HistoryWindowController* history() const { return historyController_.get(); }
    HotkeyManager* hotkeys() const { return hotkeyManager_.get(); }
    ModelSettingsWindowController* modelSettings() const { return modelSettingsController_.get(); }
    MainWindowController* mainWindow() const { return mainWindow_.get(); }
    RecentImagePickerWindowController* imagePicker() const { return imagePickerController_.get(); }
    // Made at launch; features add their rows to it in setupPreferences().
    PreferencesWindowController* preferences() const { return preferences_.get(); }
    // Present only while the first-run window is shown.
    OnboardingWindowController* onboarding() const { return onboardingWindow_.get(); }
    // True when the program runs from an installed location (/usr, /opt, ~/.local).
    bool isInApplicationsFolder() const;
    // Asked by "Relaunch Quorvane" once the installed copy has started; quits the program.
    std::function<void()> onQuitRequested;
    TranscriptionEngine* engine() const { return transcriptionEngine_.get(); }
    bool isAccessibilityPollRunning() const { return accessibilityTimer_.isActive(); }

private:
    void setupTranscriptionEngine();
    void setupDesktopShortcuts();
    HotkeyNames boundHotkeyNames();
    void setupMainWindow();
    void setupHotkey();
    void setupLaunchAtLogin();
    void setupModelSettings();
    void setupPreferences();
    // The rows of the "Dictation" section: the hotkey's press or hold, and the microphone.
    void addDictationPreferences();
    // What the recognizer heard as the user wants it written: their replacements, and the
    // spoken forms and capitals where the switches say so for the recording's model.
    QString shapedText(const QString& heard);
    // The shaped text as the target gets it: a terminal's line breaks as spaces, unless
    // the user wants them.
    QString textToPaste(const QString& shaped) const;
    // Reads the user's words again if their file changed and gives whisper their written
    // forms as its initial prompt.
    void refreshUserWords();
    void requestPermissions();
    void showOnboarding(bool needsMoveToApps);
    void toggleHistory();
    QString handleRemoteSelect(const QString& id);
    void repositionHistoryIfVisible();
    void setupImagePicker();
    QString handleRemotePasteScreenshot();
    void writePasteWhenReady();

    AppServices s_;
    ui::Animator animator_;
    ModelStorage storage_;
    Lifetime lifetime_; // callbacks do nothing once the delegate is gone

    std::unique_ptr<PillWindowController> pillController_;
    std::unique_ptr<DesktopShortcuts> desktopShortcuts_; // GNOME without key grabs only
    HotkeyNames hotkeyNames_;                            // as the windows name the hotkeys
    BackgroundWork shortcutReads_; // reads desktopShortcuts_; finished before it goes
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    std::unique_ptr<MainWindowController> mainWindow_; // reads hotkeyManager_: goes first
    std::shared_ptr<TranscriptionEngine> transcriptionEngine_;
    std::shared_ptr<LocalTranscriber> localTranscriber_;
    std::unique_ptr<HistoryWindowController> historyController_;
    std::unique_ptr<ModelSettingsWindowController> modelSettingsController_;
    std::unique_ptr<RecentImagePickerWindowController> imagePickerController_;
    std::unique_ptr<OnboardingWindowController> onboardingWindow_;
    std::unique_ptr<ScreenshotPasteLoader> pasteLoader_;
    std::optional<PasteboardItem> loadedPaste_; // read, waiting for the paste's moment
    bool pasteDue_ = false;                     // that moment has come, waiting for the read
    int pasteGeneration_ = 0;
    PasteKeystroke pasteKeystroke_; // how the screenshot being read is pasted
    std::unique_ptr<PreferencesWindowController> preferences_;
    std::unique_ptr<UserWordsFile> userWords_;
    double lastScreenshotHotkeyTime_ = 0;
    bool isRecording_ = false;
    TimerHandle accessibilityTimer_;
    std::optional<RunningApplication> targetApp_;
    double lastToggleTime_ = 0;
    bool holdStartedRecording_ = false; // the recording under way began with a held key
    double holdStartTime_ = 0;
    bool launched_ = false;
};

} // namespace quorvane
