#pragma once

#include "app/AppServices.h"
#include "engine/BackgroundWork.h"
#include "models/ModelStorage.h"
#include "platform/Lifetime.h"
#include "platform/MainQueue.h"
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
class ModelSettingsWindowController;
class MainWindowController;
class OnboardingWindowController;
class PillWindowController;
class RecentImagePickerWindowController;
struct RecentDesktopImage;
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
    // A command from another copy of the program ("activate", "toggle", "select ID",
    // "paste-screenshot"); returns "ok", "ok <what was done>" or "error <why>".
    QString handleRemoteCommand(const QString& command);

    // What a toggle did.
    enum class ToggleOutcome { started, stopped, ignored };
    // What a model choice did.
    enum class SelectOutcome { chosen, chosenNotSaved, refusedWhileRecording, unavailable };

    // Dictation coordination. A toggle within 0.25 s of the previous one is ignored.
    ToggleOutcome toggleRecording();
    void handlePartialResult(const QString& text);
    void handleFinalResult(const QString& text);
    void handleError(const QString& message);
    SelectOutcome selectModel(const STTModel& model);
    void testSelectedModel();

    // What the screenshot hotkey did.
    enum class ScreenshotOutcome { pasting, ignored, refusedWhileRecording };

    // Screenshot coordination. A hotkey within 0.35 s of the previous one is ignored; during a
    // dictation the pill says to stop it first.
    ScreenshotOutcome pasteLatestDesktopImageFromHotkey();
    void toggleDesktopImagePicker();
    // Shows the screenshot, brings the target forward, and 0.2 s later puts the screenshot on
    // the pasteboard; 0.05 s after that sends Ctrl+V. "Pasteboard failed" when it is refused.
    void pasteDesktopImage(const RecentDesktopImage& image,
                           const std::optional<RunningApplication>& targetApp);
    // The application in front, unless it is this program; none when nothing is in front.
    std::optional<RunningApplication> currentContextApplication() const;

    // The hotkey and remote path: toggle, then the main window's recording flag.
    ToggleOutcome toggleFromHotkey();
    void showMainWindow();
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
    void setupMainWindow();
    void setupHotkey();
    void setupLaunchAtLogin();
    void setupModelSettings();
    void requestPermissions();
    void showOnboarding(bool needsMoveToApps);
    void toggleHistory();
    QString handleRemoteSelect(const QString& id);
    void repositionHistoryIfVisible();
    void setupImagePicker();
    QString handleRemotePasteScreenshot();

    AppServices s_;
    ui::Animator animator_;
    ModelStorage storage_;
    Lifetime lifetime_; // callbacks do nothing once the delegate is gone

    std::unique_ptr<PillWindowController> pillController_;
    std::unique_ptr<DesktopShortcuts> desktopShortcuts_; // GNOME without key grabs only
    BackgroundWork shortcutReads_; // reads desktopShortcuts_; finished before it goes
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    std::unique_ptr<MainWindowController> mainWindow_; // reads hotkeyManager_: goes first
    std::shared_ptr<TranscriptionEngine> transcriptionEngine_;
    std::unique_ptr<HistoryWindowController> historyController_;
    std::unique_ptr<ModelSettingsWindowController> modelSettingsController_;
    std::unique_ptr<RecentImagePickerWindowController> imagePickerController_;
    std::unique_ptr<OnboardingWindowController> onboardingWindow_;
    double lastScreenshotHotkeyTime_ = 0;
    bool isRecording_ = false;
    TimerHandle accessibilityTimer_;
    std::optional<RunningApplication> targetApp_;
    double lastToggleTime_ = 0;
    bool launched_ = false;
};

} // namespace quorvane
