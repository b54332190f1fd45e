#pragma once

#include "mainwindow/PermissionRequests.h"
#include "mainwindow/PermissionStatus.h"
#include "models/STTModel.h"
#include "platform/Geometry.h"
#include "platform/MainQueue.h"
#include "platform/Words.h"
#include "ui/WindowActivation.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;

namespace quorvane {

class Authorization;
class BlockView;
class DesktopShortcuts;
class HotkeyManager;
class KeyEvents;
class LoginSwitch;
class MainButton;
class ModelStorage;
class Screens;
class SymbolView;
class Workspace;
namespace ui {
class Animator;
class RoundedBackground;
class TextLabel;
} // namespace ui

// The program's one main window: header, the hotkey card, the workflow, the permission rows,
// the model choice with its test and the launch-at-login switch, and a status line. It hands
// every user action to its callbacks and shows what the application tells it. Closing only
// hides it. What it decides (texts, colours, frames) can be read back from its views.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double W = 760;
    static constexpr double H = 650;
    static constexpr double pad = 28;
    static constexpr double permissionPollInterval = 2.0;
    static constexpr double statusResetDelay = 4.0;
    static constexpr double entranceStagger = 0.055;
    static constexpr double entranceDuration = 0.34;

    // What the window reads and asks; every service must outlive the controller.
    struct Services {
        MainQueue& queue;
        Workspace& workspace;
        Authorization& authorization;
        KeyEvents& keyEvents;
        const Screens& screens;
        const ModelStorage& storage;
    };

    // Builds the window hidden, fills the permission rows and starts their 2 s poll. The texts
    // and key caps name the hotkeys as `hotkeys` says.
    MainWindowController(Services services, const ui::Animator& animator,
                         const STTModel& selectedModel, HotkeyNames hotkeys = {},
                         QObject* parent = nullptr);
    ~MainWindowController() override;

    std::function<void()> onRecordToggle; // wired by the delegate; no control calls it
    std::function<void(const STTModel&)> onModelChange;
    std::function<void()> onManageModels;
    std::function<void()> onTestSelectedModel;
    std::function<void(bool)> onLaunchAtLoginChange;
    std::function<void()> onShowFloatingPill;

    // Read by the hotkeys row; may stay null (the row then reads inactive).
    HotkeyManager* hotkeyManager = nullptr;
    // Where the program cannot grab keys, the hotkeys row reads the desktop's shortcuts through
    // it and its Fix writes them; may stay null (the row then reads inactive there).
    DesktopShortcuts* desktopShortcuts = nullptr;
    // Where the program cannot grab keys, the desktop whose bindings the hotkeys row's Fix
    // explains.
    ShortcutDesktop shortcutDesktop = ShortcutDesktop::other;
    // Runs the desktop shortcuts' reading (a gsettings program) away from the main thread; the
    // work posts its answer to the main queue, and the row shows the last answer meanwhile.
    // Unset, the reading runs on the main thread at each refresh.
    std::function<void(std::function<void()> work)> runInBackground;
    // Set by the delegate; the window shows nothing from it.
    bool isRecording = false;
    // Whether the microphone the user chose is missing now (the Microphone row then reads
    // missing); may stay empty (any input will do).
    std::function<bool()> chosenMicrophoneMissing;

    bool launchAtLoginEnabled() const { return launchAtLoginEnabled_; }
    // Moves the switch without calling onLaunchAtLoginChange.
    void setLaunchAtLoginEnabled(bool enabled);

    // Brings the window forward and gives it the focus; plays the entrance when it was hidden.
    void show();
    void setSelectedModel(const STTModel& model);
    // Returns the pop-up to `model` without touching the test line (a refused choice).
    void restoreModelChoice(const STTModel& model);
    void setModelTestRunning(const STTModel& model);
    void setModelTestResult(bool success, const QString& message);
    void updateTranscription(const QString& text);
    void showResult(const QString& text);
    void showError(const QString& message);
    // "Manage" on the screen (program space); the window's frame without the button.
    Rect modelSettingsAnchorFrame() const;

    // Reads the four permissions and restyles their rows.
    void refreshPermissions();
    void requestMicrophoneAccess();
    void requestSpeechAccess();
    void requestAccessibilityAccess();
    void fixHotkeysAccess();

    // Views and state, for the application and for tests.
    QWidget* window() const { return window_; }
    const STTModel& selectedModel() const { return selectedModel_; }
    int statusGeneration() const { return statusGeneration_; }
    ui::TextLabel* statusLabel() const { return statusLabel_; }
    ui::TextLabel* modelTestStatusLabel() const { return modelTestStatusLabel_; }
    QComboBox* modelPopup() const { return modelPopup_; }
    MainButton* manageModelsButton() const { return manageModelsButton_; }
    MainButton* testModelButton() const { return testModelButton_; }
    MainButton* showPillButton() const { return showPillButton_; }
    LoginSwitch* launchAtLoginToggle() const { return launchAtLoginToggle_; }
    const QList<BlockView*>& animatedViews() const { return animatedViews_; }
    Rect restingFrame(const QWidget* view) const;
    // One permission row's views.
    struct PermissionRow {
        SymbolView* symbol = nullptr;
        ui::RoundedBackground* dot = nullptr;
        ui::TextLabel* label = nullptr;
        MainButton* button = nullptr;
    };
    const PermissionRow& row(PermissionKind kind) const { return rows_[size_t(kind)]; }
    bool isPermissionPollRunning() const { return refreshTimer_.isActive(); }

    // Texts that name the hotkey, as the window and its status line show them.
    QString idleStatusText() const;
    QString readyStatusText() const;
    // A pasted transcript of more than 74 characters becomes its first 71 plus "...".
    static QString shortenedResultText(const QString& text);

private:
    void setupWindow();
    void setupUI();
    void addBackground(QWidget* content);
    void buildHeader(QWidget* content);
    void buildReadyCard(QWidget* content);
    void buildWorkflowCard(QWidget* content);
    void buildAccessCard(QWidget* content);
    void buildModelCard(QWidget* content);
    void buildStatusBar(QWidget* content);
    BlockView* block(QWidget* parent, const Rect& frame);
    void track(BlockView* view);
    void reloadModelPopup();
    void modelChanged();
    void launchAtLoginChanged();
    void animateOnLoad();
    void showStatusMessage(const QString& text, const QColor& color);
    void setStatus(const QString& text, const QColor& color);
    void resetStatusLater();
    void startPermissionRefresh();
    void applyPermission(const PermissionReading& reading);
    // Where the permission rows read from: the desktop shortcuts' last background reading
    // when there is a runInBackground, else gsettings itself.
    PermissionSources permissionSources();
    // Starts reading the desktop shortcuts through runInBackground unless a reading runs.
    void readDesktopShortcutsInBackground(DesktopShortcuts* shortcuts);
    // Asks (through `ask`, which calls back once answered), opens the settings or only
    // refreshes, as the plan says, and shows the plan's message.
    void carryOut(PermissionKind kind, const PermissionRequestPlan& plan,
                  const std::function<void(std::function<void()>)>& ask);
    bool eventFilter(QObject* watched, QEvent* event) override;

    Services s_;
    const ui::Animator& animator_;
    QPointer<QWidget> window_;
    TimerHandle refreshTimer_;
    bool desktopShortcutBound_ = false; // the last background reading
    bool desktopShortcutReading_ = false;
    QList<BlockView*> animatedViews_;
    std::array<PermissionRow, 4> rows_{};
    QComboBox* modelPopup_ = nullptr;
    STTModel selectedModel_;
    HotkeyNames hotkeys_;
    MainButton* manageModelsButton_ = nullptr;
    MainButton* testModelButton_ = nullptr;
    MainButton* showPillButton_ = nullptr;
    ui::TextLabel* modelTestStatusLabel_ = nullptr;
    LoginSwitch* launchAtLoginToggle_ = nullptr;
    ui::TextLabel* statusLabel_ = nullptr;
    int statusGeneration_ = 0;
    QList<TimerHandle> entranceTimers_;
    QHash<const QWidget*, Rect> animationFrames_;
    bool launchAtLoginEnabled_ = false;
    ui::WindowActivation activation_{s_.workspace}; // brings the window to the front
};

} // namespace quorvane
