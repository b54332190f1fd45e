/*
 * Drives the floating pill. The constructor places the panel on a screen, builds the background,
 * mic button, four waveform bars, label and three right-hand buttons, and wires their clicks
 * through QPointer guards so callbacks after the controller is destroyed do nothing. Each state
 * setter rewrites state_ and the label's text, colour, font and truncation, then usually calls
 * resizePill, which clamps the width to the screen, animates the frame and lays the buttons out at
 * once. frameToCome_ holds the animation's target so panels anchored on the pill line up with
 * where it will end. Timed work (return to idle, waveform ticks, preview fade-out) runs on the
 * main queue and rechecks state or pointers before acting.
 */
#include "pill/PillWindowController.h"

#include "models/STTModel.h"
#include "pill/HistoryButton.h"
#include "pill/ImagePreviewPanel.h"
#include "pill/MicButton.h"
#include "pill/PillContentView.h"
#include "pill/PillPanel.h"
#include "pill/ScreenshotButton.h"
#include "pill/SettingsButton.h"
#include "platform/Words.h"
#include "ui/Animator.h"
#include "ui/Characters.h"
#include "ui/Colors.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// Right of the label: three buttons, their gaps and the right margin.
constexpr double kLabelRightReserve = 26 + 4 + 26 + 4 + 26 + 16;
// Interval between waveform ticks, in the same units as the animation durations; each bar's height
// animation lasts 0.1, so it ends before the next tick at 0.13.
constexpr double kWaveformInterval = 0.13;
// The four bars from the label's left edge, and a gap after them.
constexpr double kBarsWidth = 3 * 6 + 3 + 5;
// Shared label font; setIdle and setRecording reapply it because success, copied and notice states
// switch to a 12.5 point font.
const ui::FontStyle kLabelFont = ui::FontStyle::system(13, QFont::Medium);

} // namespace

// The queue, screens and animator are kept by reference, so the caller's objects must outlive the
// controller.
PillWindowController::PillWindowController(MainQueue& queue, const Screens& screens,
                                           const ui::Animator& animator,
                                           const STTModel& selectedModel, QObject* parent)
    : QObject(parent)
    , queue_(queue)
    , screens_(screens)
    , animator_(animator) {
    // The panel must exist first: setupViews installs the content view into it and parents every
    // control to that view.
    setupWindow();
    setupViews();
    settingsButton_->setModel(selectedModel);
    // setIdle writes the idle label, starts the width animation to idleW and a fade towards 0.7
    // alpha.
    setIdle();
    QPointer<PillWindowController> self(this);
    // onToggle is read at press time, so assigning it after construction still takes effect.
    window_->onHotkey = [self] {
        if (self && self->onToggle)
            self->onToggle();
    };
}

// The timer is cancelled first so no waveform tick runs on a half-destroyed controller; data() is
// null for a panel already deleted, and deleting null does nothing.
PillWindowController::~PillWindowController() {
    waveformTimer_.cancel();
    delete previewPanel_.data();
    delete window_.data();
}

// Example: 20 characters with base 90 give 234, raised to activeW 380; 80 characters give 666,
// capped at maxW 580.
double PillWindowController::textWidth(int count, double base) {
    return std::min(std::max(count * 7.2 + base, activeW), maxW);
}

// Counts with ui::characterCount rather than QString length; a 56-character transcript becomes 52
// plus "..." (55 characters), while a 55-character one is kept whole.
QString PillWindowController::shortenedSuccessText(const QString& text) {
    if (ui::characterCount(text) >= 56)
        return ui::characterPrefix(text, 52) + QStringLiteral("...");
    return text;
}

ImagePreviewPanel* PillWindowController::previewPanel() const {
    return previewPanel_.data();
}

Rect PillWindowController::currentFrame() const {
    return window_ ? window_->frame() : Rect{};
}

Rect PillWindowController::settledFrame() const {
    if (!window_)
        return {};
    // Holds the animation's target until its completion handler or a user move clears
    // frameToCome_.
    return frameToCome_.value_or(window_->frame());
}

Rect PillWindowController::buttonScreenFrame(const QWidget* button) const {
    if (!window_)
        return {};
    if (!button)
        return settledFrame();
    // The buttons sit in the content view, which fills the panel; they are laid out for the
    // frame to come, so they are placed in it, not in the frame an animation has yet to change.
    const Rect local = ui::viewFrame(button);
    // Example: a settled panel at (100, 48) and the settings button at local (248, 9, 26, 26) give
    // (348, 57, 26, 26).
    const Rect panel = settledFrame();
    return {panel.x + local.x, panel.y + local.y, local.width, local.height};
}

Rect PillWindowController::screenshotButtonScreenFrame() const {
    return buttonScreenFrame(screenshotButton_);
}

Rect PillWindowController::settingsButtonScreenFrame() const {
    return buttonScreenFrame(settingsButton_);
}

// Falls back to a 1440 by 900 area without screens; with x 0 and width 1440 the idle pill starts
// at x 720 - 140 = 580, bottomOff above the area's minY.
void PillWindowController::setupWindow() {
    Rect area{0, 0, 1440, 900};
    if (const auto main = screens_.mainScreen()) {
        area = main->visibleFrame;
    } else if (const auto list = screens_.screens(); !list.empty()) {
        area = list.front().visibleFrame;
    }
    window_ = new PillPanel({area.midX() - idleW / 2, area.minY() + bottomOff, idleW, pillH});
}

// The controls are placed for the idle width 280: settings at 280 - 32, history at 280 - 62,
// screenshot at 280 - 96, the same positions layoutContent computes later.
void PillWindowController::setupViews() {
    QPointer<PillWindowController> self(this);
    contentView_ = new PillContentView;
    window_->setContentView(contentView_);
    contentView_->onTextClick = [self] {
        if (self && self->onOpenUI)
            self->onOpenUI();
    };
    // Marking the pill as user-positioned makes later resizes keep its own centre instead of
    // recentring on the screen.
    contentView_->onDragged = [self] {
        if (!self)
            return;
        self->userPositioned_ = true;
        if (self->onFrameChanged)
            self->onFrameChanged(self->currentFrame());
    };
    contentView_->onPositionChanged = [self] {
        if (!self)
            return;
        // The hand wins over a resize still under way.
        self->animator_.stop(self->window_, "frame");
        // With no target pending, settledFrame and the button frames follow the live, hand-placed
        // frame again.
        self->frameToCome_.reset();
        if (self->onFrameChanged)
            self->onFrameChanged(self->currentFrame());
    };

    backgroundView_ = new ui::RoundedBackground(contentView_);
    ui::placeView(backgroundView_, {0, 0, idleW, pillH});
    backgroundView_->setCornerRadius(radius);
    backgroundView_->setFillColor(ui::colors::panelDark(0.82));
    backgroundView_->setBorderWidth(1);
    backgroundView_->setBorderColor(ui::colors::white(0.08));

    micButton_ = new MicButton(animator_, contentView_);
    ui::placeView(micButton_, {6, 6, btnSz, btnSz});
    micButton_->onClick = [self] {
        if (self && self->onToggle)
            self->onToggle();
    };

    // Bars sit at x 44, 50, 56 and 62, hidden until setRecording shows them and tickWaveform
    // animates their heights.
    for (int i = 0; i < 4; ++i) {
        auto* bar = new ui::RoundedBackground(contentView_);
        ui::placeView(bar, {44.0 + 6 * i, 17, 3, 10});
        bar->setCornerRadius(1.5);
        bar->setFillColor(ui::colors::accent(0.85));
        bar->setViewAlpha(0);
        waveformBars_.append(bar);
    }

    textLabel_ = new ui::TextLabel(contentView_);
    // The label shares the bars' left edge; while recording, a leading inset moves the text past
    // them instead of moving the label.
    ui::placeView(textLabel_, {44, 11, 134, 22});
    textLabel_->setFontStyle(kLabelFont);
    textLabel_->setTruncation(ui::TextLabel::Truncation::tail);

    screenshotButton_ = new ScreenshotButton(contentView_);
    ui::placeView(screenshotButton_, {184, 9, ssBtnSz, ssBtnSz});
    screenshotButton_->onClick = [self] {
        if (self && self->onScreenshotPaste)
            self->onScreenshotPaste();
    };
    historyButton_ = new HistoryButton(contentView_);
    ui::placeView(historyButton_, {218, 9, hBtnSz, hBtnSz});
    historyButton_->onClick = [self] {
        if (self && self->onHistoryToggle)
            self->onHistoryToggle();
    };
    // Constructed with a stand-in model; the constructor names the real one.
    settingsButton_ = new SettingsButton(STTModel({}), contentView_);
    ui::placeView(settingsButton_, {248, 9, settingsBtnSz, settingsBtnSz});
    settingsButton_->onClick = [self] {
        if (self && self->onSettingsToggle)
            self->onSettingsToggle();
    };
}

// Keeps the left side fixed and anchors the three buttons to the right edge; for w 380 the label
// gets 380 - 44 - 102 = 234 wide and the buttons land at 284, 318 and 348.
void PillWindowController::layoutContent(double w) {
    ui::placeView(backgroundView_, {0, 0, w, pillH});
    // The label's x is read back from its frame, so whatever setupViews placed stays put.
    const double labelX = ui::viewFrame(textLabel_).x;
    ui::placeView(textLabel_, {labelX, 11, std::max(0.0, w - labelX - kLabelRightReserve), 22});
    ui::placeView(settingsButton_, {w - 32, 9, settingsBtnSz, settingsBtnSz});
    ui::placeView(historyButton_, {w - 62, 9, hBtnSz, hBtnSz});
    ui::placeView(screenshotButton_, {w - 96, 9, ssBtnSz, ssBtnSz});
}

// Prefers the screen under the mouse, then the screen holding the panel, then the main screen,
// then the first listed; none only when no screen is known at all.
std::optional<ScreenInfo> PillWindowController::activeScreen() const {
    const auto list = screens_.screens();
    const Point mouse = screens_.mouseLocation();
    for (const auto& screen : list)
        if (screen.frame.containsMouse(mouse))
            return screen;
    if (window_)
        if (auto own = screenFor(screens_, window_->frame()))
            return own;
    if (auto main = screens_.mainScreen())
        return main;
    if (!list.empty())
        return list.front();
    return std::nullopt;
}

// Uses the panel's own screen first so a dragged pill stays on its screen; a 596 by 900 area is
// the last fallback.
void PillWindowController::resizePill(double requested) {
    Rect area{0, 0, 596, 900};
    if (auto own = screenFor(screens_, window_->frame()))
        area = own->visibleFrame;
    else if (auto active = activeScreen())
        area = active->visibleFrame;

    // Example: a 1440-wide area leaves a 380 request at 380, centred at 530; a 300-wide area cuts
    // it to 292.
    const double w = std::min(requested, std::max(area.width - 8, 160.0));
    const double centre = userPositioned_ ? window_->frame().midX() : area.midX();
    const double lowest = area.minX() + 4;
    const double highest = area.maxX() - w - 4;
    double x = centre - w / 2;
    // The 160 floor can exceed a tiny area: width 100 gives w 160, highest -64 below lowest 4, so
    // x pins to the left margin instead of calling clamp with reversed bounds.
    x = highest < lowest ? lowest : std::clamp(x, lowest, highest);

    // Keeps the current y, so resizing never moves a dragged pill vertically.
    const Rect target{x, window_->frame().y, w, pillH};
    animateFrame(target, 0.25);
    // Buttons jump to the target layout while the frame is still animating, which is why button
    // screen frames are computed against settledFrame.
    layoutContent(w);
    if (onFrameChanged)
        onFrameChanged(target);
}

// frameToCome_ is set before the animation starts; the completion clears it only while it still
// equals this target, so a later resize's target survives an earlier animation's end.
void PillWindowController::animateFrame(const Rect& target, double seconds) {
    const Rect from = window_->frame();
    QPointer<PillPanel> panel = window_;
    QPointer<PillWindowController> self(this);
    frameToCome_ = target;
    animator_.animate(
        window_, "frame", seconds, ui::Easing::easeInEaseOut,
        [panel, from, target](double t) {
            if (panel)
                panel->setFrame(ui::Animator::lerp(from, target, t));
        },
        [self, target] {
            if (self && self->frameToCome_ == target)
                self->frameToCome_.reset();
        });
}

// Starting from the current alpha lets an interrupted fade continue from where it stopped.
void PillWindowController::animateAlpha(double target, double seconds) {
    const double from = window_->alpha();
    QPointer<PillPanel> panel = window_;
    animator_.animate(window_, "alpha", seconds, ui::Easing::easeOut,
                      [panel, from, target](double t) {
                          if (panel)
                              panel->setAlpha(ui::Animator::lerp(from, target, t));
                      });
}

void PillWindowController::show() {
    window_->setAlpha(0);
    window_->orderFront();
    animateAlpha(1.0, 0.5);
}

// Recentres at the bottom of the screen under the mouse and forgets any hand placement; the width
// never drops below idleW.
void PillWindowController::revealOnScreen() {
    const auto screen = activeScreen();
    if (!screen)
        return;
    userPositioned_ = false;
    const double w = std::max(window_->frame().width, idleW);
    layoutContent(w);
    const Rect& visible = screen->visibleFrame;
    const Rect target{visible.midX() - w / 2, visible.minY() + bottomOff, w, pillH};
    if (window_->isVisible()) {
        animateFrame(target, 0.22);
    } else {
        // A hidden panel jumps straight to the target, and any pending frame animation and its
        // target are dropped so settledFrame matches.
        animator_.stop(window_, "frame");
        frameToCome_.reset();
        window_->setFrame(target);
    }
    // A running fade is stopped so it cannot override the alpha set next: 0.7 when idle, 1
    // otherwise.
    animator_.stop(window_, "alpha");
    window_->setAlpha(state_ == PillState::idle ? 0.7 : 1.0);
    window_->orderFront();
    if (onFrameChanged)
        onFrameChanged(target);
}

void PillWindowController::setHistoryOpen(bool open) {
    historyButton_->setOpen(open);
}

void PillWindowController::setScreenshotPickerOpen(bool open) {
    screenshotButton_->setOpen(open);
}

void PillWindowController::setSelectedModel(const STTModel& model) {
    settingsButton_->setModel(model);
}

void PillWindowController::hideForScreenshot() {
    // Stopping the fade first keeps a running animation from bringing the pill back into view
    // during the capture.
    animator_.stop(window_, "alpha");
    window_->setAlpha(0);
}

void PillWindowController::restoreAfterScreenshot() {
    animator_.stop(window_, "alpha");
    window_->setAlpha(state_ == PillState::idle ? 0.7 : 1.0);
}

// An earlier preview is always closed first; an empty image leaves no preview at all.
void PillWindowController::showScreenshotPreview(const QImage& image) {
    if (previewPanel_) {
        previewPanel_->close();
        previewPanel_->deleteLater();
        previewPanel_ = nullptr;
    }
    if (image.width() <= 0 || image.height() <= 0)
        return;
    // Fits 180 x 120, scaled up as well as down.
    const double scale = std::min(120.0 / image.height(), 180.0 / image.width());
    const double w = std::ceil(image.width() * scale);
    const double h = std::ceil(image.height() * scale);
    const Rect pill = currentFrame();
    const Rect button = ui::viewFrame(screenshotButton_);
    auto* panel =
        new ImagePreviewPanel(image, {pill.x + button.midX() - w / 2, pill.maxY() + 8, w, h});
    panel->setAlpha(0);
    panel->orderFront();
    QPointer<ImagePreviewPanel> weakPanel(panel);
    animator_.animate(panel, "alpha", 0.15, ui::Easing::easeOut, [weakPanel](double t) {
        if (weakPanel)
            weakPanel->setAlpha(t);
    });
    previewPanel_ = panel;

    QPointer<PillWindowController> self(this);
    // The raw pointer is kept for the animation target and the identity check; weakPanel guards
    // every use.
    queue_.after(2.0, [self, weakPanel, panel] {
        if (!self || !weakPanel)
            return;
        self->animator_.animate(
            panel, "alpha", 0.25, ui::Easing::easeOut,
            [weakPanel](double t) {
                if (weakPanel)
                    weakPanel->setAlpha(1.0 - t);
            },
            [self, weakPanel, panel] {
                if (weakPanel) {
                    weakPanel->close();
                    weakPanel->deleteLater();
                }
                // The comparison keeps a newer preview, shown during this one's fade-out, from
                // being forgotten.
                if (self && self->previewPanel_.data() == panel)
                    self->previewPanel_ = nullptr;
            });
    });
}

void PillWindowController::returnToIdleAfter(double seconds, PillState expected) {
    // Compares only the kind of state: a newer state of the same kind is cut short.
    QPointer<PillWindowController> self(this);
    // Example: a notice then a success within 1.8 leaves the notice's timer finding success and
    // doing nothing; the success's own 2.5 timer then returns to idle.
    queue_.after(seconds, [self, expected] {
        if (self && self->state_ == expected)
            self->setIdle();
    });
}

// The tooltip always updates; a non-idle label picks up the new toggle name at the next setIdle.
void PillWindowController::setHotkeyNames(const HotkeyNames& names) {
    hotkeys_ = names;
    screenshotButton_->setHotkey(names.screenshot);
    if (state_ == PillState::idle)
        textLabel_->setText(QStringLiteral("Click mic or ") + hotkeys_.toggle);
}

// Restores the label font and tail truncation that the success, copied and notice states change,
// shrinks back to idleW and fades to 0.7.
void PillWindowController::setIdle() {
    state_ = PillState::idle;
    stopWaveform();
    micButton_->setRecording(false);
    textLabel_->setText(QStringLiteral("Click mic or ") + hotkeys_.toggle);
    textLabel_->setColor(ui::colors::white(0.4));
    textLabel_->setFontStyle(kLabelFont);
    textLabel_->setTruncation(ui::TextLabel::Truncation::tail);
    resizePill(idleW);
    animateAlpha(0.7, 0.4);
}

void PillWindowController::setRecording() {
    state_ = PillState::recording;
    // Any fade is stopped and alpha set to 1 at once so the pill is fully visible while recording.
    animator_.stop(window_, "alpha");
    window_->setAlpha(1);
    for (auto* bar : waveformBars_)
        bar->setViewAlpha(1);
    // The text starts after the bars rather than under them.
    textLabel_->setLeadingInset(kBarsWidth);
    micButton_->setRecording(true);
    startWaveform();
    textLabel_->setText(QStringLiteral("Listening..."));
    textLabel_->setColor(ui::colors::white());
    textLabel_->setFontStyle(kLabelFont);
    // Head truncation keeps the newest words of a growing transcript visible.
    textLabel_->setTruncation(ui::TextLabel::Truncation::head);
    resizePill(activeW);

    // The border flashes from accent to the resting faint white over 0.6.
    const QColor from = ui::colors::accent(0.6);
    const QColor to = ui::colors::white(0.08);
    QPointer<ui::RoundedBackground> background(backgroundView_);
    animator_.animate(backgroundView_, "flash", 0.6, ui::Easing::linear,
                      [background, from, to](double t) {
                          if (background)
                              background->setBorderColor(ui::Animator::lerp(from, to, t));
                      });
}

// Keeps the recording width and font, and sets no timer, so the pill stays here until another
// setter runs.
void PillWindowController::setProcessing() {
    state_ = PillState::processing;
    stopWaveform();
    micButton_->setRecording(false);
    micButton_->setBackgroundColor(ui::colors::systemOrange());
    textLabel_->setText(QStringLiteral("Processing..."));
    textLabel_->setColor(ui::colors::white());
}

void PillWindowController::setSuccess(const QString& text) {
    state_ = PillState::success;
    stopWaveform();
    micButton_->setRecording(false);
    micButton_->setBackgroundColor(ui::colors::systemGreen());
    const QString label = QStringLiteral("Pasted: ") + shortenedSuccessText(text);
    textLabel_->setText(label);
    textLabel_->setColor(ui::colors::systemGreen());
    textLabel_->setFontStyle(ui::FontStyle::system(12.5, QFont::Normal));
    textLabel_->setTruncation(ui::TextLabel::Truncation::tail);
    // Example: a 10-character text makes an 18-character label, 18 × 7.2 + 90 = 219.6, raised to
    // 380.
    resizePill(textWidth(ui::characterCount(label), 90));
    returnToIdleAfter(2.5, PillState::success);
}

void PillWindowController::setCopied() {
    state_ = PillState::success;
    stopWaveform();
    micButton_->setRecording(false);
    micButton_->setBackgroundColor(ui::colors::systemGreen());
    const QString label = words::copiedToPaste;
    textLabel_->setText(label);
    textLabel_->setColor(ui::colors::systemGreen());
    textLabel_->setFontStyle(ui::FontStyle::system(12.5, QFont::Medium));
    textLabel_->setTruncation(ui::TextLabel::Truncation::tail);
    resizePill(textWidth(ui::characterCount(label), 90));
    // Longer than a paste's report: the user has something to do.
    returnToIdleAfter(4.0, PillState::success);
}

// Neither resizes nor changes font, so the error shows at the current width and with the current
// font and truncation.
void PillWindowController::showError(const QString& message) {
    state_ = PillState::error;
    stopWaveform();
    micButton_->setRecording(false);
    micButton_->setBackgroundColor(ui::colors::systemYellow());
    textLabel_->setText(message);
    textLabel_->setColor(ui::colors::systemYellow());
    returnToIdleAfter(3.5, PillState::error);
}

void PillWindowController::showNotice(const QString& message) {
    state_ = PillState::notice;
    stopWaveform();
    micButton_->setRecording(false);
    micButton_->setBackgroundColor(ui::colors::accent());
    textLabel_->setText(message);
    textLabel_->setColor(ui::rgb(0.655, 0.545, 0.98));
    textLabel_->setFontStyle(ui::FontStyle::system(12.5, QFont::Medium));
    textLabel_->setTruncation(ui::TextLabel::Truncation::tail);
    // A larger base of 104 than the 90 the other labels use.
    resizePill(textWidth(ui::characterCount(message), 104));
    returnToIdleAfter(1.8, PillState::notice);
}

// Ignored outside recording, so a late transcript cannot overwrite a processing or result label.
void PillWindowController::updateTranscription(const QString& text) {
    if (state_ != PillState::recording)
        return;
    textLabel_->setText(text.isEmpty() ? QStringLiteral("Listening...") : text);
    textLabel_->setColor(ui::colors::white());
    // Width follows the transcript, not the displayed text: empty text gives 90, raised to 380.
    resizePill(textWidth(ui::characterCount(text), 90));
}

void PillWindowController::startWaveform() {
    // Cancelling first means repeated setRecording calls never leave two tick timers running.
    waveformTimer_.cancel();
    QPointer<PillWindowController> self(this);
    waveformTimer_ = queue_.every(kWaveformInterval, [self] {
        if (self)
            self->tickWaveform();
    });
}

void PillWindowController::tickWaveform() {
    // Heights are drawn uniformly between 4 and 20 and centred vertically: h 10 gives y (44 - 10)
    // / 2 = 17, the bars' starting placement.
    std::uniform_real_distribution<double> height(4.0, 20.0);
    for (auto* bar : waveformBars_) {
        const double h = height(random_);
        const Rect from = ui::viewFrame(bar);
        const Rect to{from.x, (pillH - h) / 2, from.width, h};
        QPointer<ui::RoundedBackground> weakBar(bar);
        animator_.animate(bar, "wave", 0.1, ui::Easing::easeInEaseOut,
                          [weakBar, from, to](double t) {
                              if (weakBar)
                                  ui::placeView(weakBar, ui::Animator::lerp(from, to, t));
                          });
    }
}

void PillWindowController::stopWaveform() {
    waveformTimer_.cancel();
    // A fresh handle makes isWaveformRunning report false; the bars keep their last heights but
    // become invisible.
    waveformTimer_ = TimerHandle();
    for (auto* bar : waveformBars_)
        bar->setViewAlpha(0);
    textLabel_->setLeadingInset(0);
}

} // namespace quorvane
