#pragma once

#include "pill/PillState.h"
#include "platform/Geometry.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"
#include "platform/Words.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <random>

namespace quorvane {

class HistoryButton;
class ImagePreviewPanel;
class MicButton;
class PillContentView;
class PillPanel;
class STTModel;
class ScreenshotButton;
class SettingsButton;
namespace ui {
class Animator;
class RoundedBackground;
class TextLabel;
} // namespace ui

// The floating pill: builds the panel and its controls, decides what the label
// says and how wide the pill is for each state, returns to idle by itself after
// successes, errors and notices, and reports clicks and moves through callbacks.
// Everything it decides can be read back as plain data from its views.
class PillWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr double pillH = 44;
    static constexpr double radius = 22;
    static constexpr double idleW = 280;
    static constexpr double activeW = 380;
    static constexpr double maxW = 580;
    static constexpr double bottomOff = 48;
    static constexpr double btnSz = 32;
    static constexpr double hBtnSz = 26;
    static constexpr double ssBtnSz = 26;
    static constexpr double settingsBtnSz = 26;

    // The selected model names itself in the settings button's tooltip. The
    // queue, screens and animator must outlive the controller.
    PillWindowController(MainQueue& queue, const Screens& screens, const ui::Animator& animator,
                         const STTModel& selectedModel, QObject* parent = nullptr);
    ~PillWindowController() override;

    std::function<void()> onToggle;          // mic clicked, or the hotkey while the pill is key
    std::function<void()> onOpenUI;          // the text area clicked
    std::function<void()> onHistoryToggle;   // history button clicked
    std::function<void()> onScreenshotPaste; // screenshot button clicked
    std::function<void()> onSettingsToggle;  // settings button clicked
    std::function<void(const Rect&)> onFrameChanged; // moved, resized or revealed

    // The panel's frame; the zero rectangle without a panel.
    Rect currentFrame() const;
    // The frame the panel is moving or resizing to, or its frame when it is still: what panels
    // anchored on the pill line up with.
    Rect settledFrame() const;
    // The screenshot button on the screen, in the settled frame; that frame without the button.
    Rect screenshotButtonScreenFrame() const;
    // The settings button on the screen, in the settled frame; that frame without the button.
    Rect settingsButtonScreenFrame() const;

    void show();
    void revealOnScreen();
    void setHistoryOpen(bool open);
    void setScreenshotPickerOpen(bool open);
    void setSelectedModel(const STTModel& model);
    // The hotkeys the idle text and the screenshot button's tooltip name; the idle text
    // changes at once when the pill is idle.
    void setHotkeyNames(const HotkeyNames& names);
    void hideForScreenshot();
    void restoreAfterScreenshot();
    void showScreenshotPreview(const QImage& image);

    void setIdle();
    void setRecording();
    void setProcessing();
    void setSuccess(const QString& text);
    // The transcript is on the clipboard only: the user is asked to paste it (4 s).
    void setCopied();
    void showError(const QString& message);
    void showNotice(const QString& message);
    void updateTranscription(const QString& text);

    PillState state() const { return state_; }
    bool userPositioned() const { return userPositioned_; }
    bool isWaveformRunning() const { return waveformTimer_.isActive(); }

    PillPanel* window() const { return window_; }
    PillContentView* contentView() const { return contentView_; }
    ui::RoundedBackground* backgroundView() const { return backgroundView_; }
    MicButton* micButton() const { return micButton_; }
    ScreenshotButton* screenshotButton() const { return screenshotButton_; }
    HistoryButton* historyButton() const { return historyButton_; }
    SettingsButton* settingsButton() const { return settingsButton_; }
    ui::TextLabel* textLabel() const { return textLabel_; }
    const QList<ui::RoundedBackground*>& waveformBars() const { return waveformBars_; }
    // The screenshot preview on show; none when there is none.
    ImagePreviewPanel* previewPanel() const;

    // The width for a text of `count` characters: 7.2 points a character plus
    // base, at least activeW and at most maxW.
    static double textWidth(int count, double base);
    // A transcript of 56 characters or more becomes its first 52 plus "...".
    static QString shortenedSuccessText(const QString& text);

private:
    void setupWindow();
    void setupViews();
    void startWaveform();
    void stopWaveform();
    void tickWaveform();
    std::optional<ScreenInfo> activeScreen() const;
    void layoutContent(double width);
    void resizePill(double width);
    void animateFrame(const Rect& target, double seconds);
    void animateAlpha(double target, double seconds);
    void returnToIdleAfter(double seconds, PillState expected);
    Rect buttonScreenFrame(const QWidget* button) const;

    MainQueue& queue_;
    const Screens& screens_;
    const ui::Animator& animator_;

    QPointer<PillPanel> window_;
    PillContentView* contentView_ = nullptr;
    ui::RoundedBackground* backgroundView_ = nullptr;
    ScreenshotButton* screenshotButton_ = nullptr;
    SettingsButton* settingsButton_ = nullptr;
    MicButton* micButton_ = nullptr;
    HistoryButton* historyButton_ = nullptr;
    ui::TextLabel* textLabel_ = nullptr;
    QList<ui::RoundedBackground*> waveformBars_;
    TimerHandle waveformTimer_;
    PillState state_ = PillState::idle;
    HotkeyNames hotkeys_;
    bool userPositioned_ = false;
    std::optional<Rect> frameToCome_; // while the frame animates
    QPointer<ImagePreviewPanel> previewPanel_;
    std::mt19937 random_{std::random_device{}()};
};

} // namespace quorvane
