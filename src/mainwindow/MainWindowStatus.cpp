// The main window's changing parts: showing it, the entrance, the model choice and the
// status line.
#include "mainwindow/BlockView.h"
#include "mainwindow/LoginSwitch.h"
#include "mainwindow/MainWindowController.h"
#include "models/ModelCatalog.h"
#include "models/ModelPreferences.h"
#include "platform/Workspace.h"
#include "ui/Animator.h"
#include "ui/Characters.h"
#include "ui/Colors.h"
#include "ui/MainButton.h"
#include "ui/TextLabel.h"
#include "ui/ViewFrames.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QStandardItemModel>
#include <QWidget>
#include <QWindow>

namespace quorvane {

namespace c = ui::colors;

void MainWindowController::show() {
    if (!window_)
        return;
    // Read before show(), so the entrance plays only when the window goes from hidden to shown,
    // not on every raise.
    const bool wasVisible = window_->isVisible();
    // Clearing only the minimized bit restores a minimized window while keeping any other state
    // flags, such as maximized.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    activation_.activate(window_);
    if (!wasVisible)
        animateOnLoad();
}

// Cancels the timers of an earlier entrance so showing the window twice in quick succession cannot
// start a view's animation twice.
void MainWindowController::animateOnLoad() {
    for (TimerHandle& t : entranceTimers_)
        t.cancel();
    entranceTimers_.clear();
    for (int i = 0; i < animatedViews_.size(); ++i) {
        BlockView* view = animatedViews_[i];
        // Views with no resting frame in animationFrames_ are skipped and stay where they are.
        if (!animationFrames_.contains(view))
            continue;
        const Rect rest = animationFrames_.value(view);
        const Rect start{rest.x, rest.y - 12, rest.width, rest.height};
        animator_.stop(view, "entrance");
        view->setViewAlpha(0);
        ui::placeView(view, start);
        QPointer<BlockView> target(view);
        const ui::Animator& animator = animator_;
        entranceTimers_.append(
            s_.queue.after(i * entranceStagger, [target, start, rest, &animator] {
                if (!target)
                    return;
                animator.animate(target, "entrance", entranceDuration, ui::Easing::easeOut,
                                 [target, start, rest](double t) {
                                     if (!target)
                                         return;
                                     target->setViewAlpha(t);
                                     ui::placeView(target, ui::Animator::lerp(start, rest, t));
                                 });
            }));
    }
}

// Each entry carries the model id as item data, which modelChanged reads back. Unavailable models
// get a suffix, " (download in settings)" or the lowercased status text in brackets, and are
// disabled when the popup's model is a QStandardItemModel.
void MainWindowController::reloadModelPopup() {
    modelPopup_->clear();
    auto* items = qobject_cast<QStandardItemModel*>(modelPopup_->model());
    int selected = -1;
    for (const STTModel& model : availableModels()) {
        QString title = model.name();
        const bool available = model.isAvailable(s_.storage);
        if (!available) {
            title += model.needsDownload(s_.storage)
                         ? QStringLiteral(" (download in settings)")
                         : QStringLiteral(" (") + model.statusText(s_.storage).toLower() +
                               QLatin1Char(')');
        }
        modelPopup_->addItem(title, model.id());
        const int row = modelPopup_->count() - 1;
        if (items)
            items->item(row)->setEnabled(available);
        // Only the first entry equal to selectedModel_ is chosen; with no match, the index stays
        // wherever clear and addItem left it.
        if (selected < 0 && model == selectedModel_)
            selected = row;
    }
    if (selected >= 0)
        modelPopup_->setCurrentIndex(selected);
}

void MainWindowController::modelChanged() {
    const QString id = modelPopup_->currentData().toString();
    // An empty or unknown id is ignored, and selectedModel_ keeps its value.
    if (id.isEmpty())
        return;
    const std::optional<STTModel> model = ModelPreferences::modelFor(id);
    if (!model)
        return;
    if (!model->isAvailable(s_.storage)) {
        // An unavailable pick snaps back to selectedModel_ without calling onModelChange.
        reloadModelPopup(); // back to the current model
        return;
    }
    selectedModel_ = *model;
    if (onModelChange)
        onModelChange(*model);
}

// Unlike restoreModelChoice, this also resets the test line to a neutral hint.
void MainWindowController::setSelectedModel(const STTModel& model) {
    selectedModel_ = model;
    reloadModelPopup();
    modelTestStatusLabel_->setText(QStringLiteral("Selected ") + model.shortName() +
                                   QStringLiteral(". Click Test Model to verify runtime, files, "
                                                  "and transcription."));
    modelTestStatusLabel_->setColor(c::white(0.42));
}

void MainWindowController::restoreModelChoice(const STTModel& model) {
    selectedModel_ = model;
    reloadModelPopup();
}

void MainWindowController::setModelTestRunning(const STTModel& model) {
    testModelButton_->setEnabled(false);
    modelTestStatusLabel_->setText(QStringLiteral("Testing ") + model.shortName() +
                                   QStringLiteral("..."));
    modelTestStatusLabel_->setColor(c::accentLight());
}

void MainWindowController::setModelTestResult(bool success, const QString& message) {
    testModelButton_->setEnabled(true);
    modelTestStatusLabel_->setText(message);
    modelTestStatusLabel_->setColor(success ? c::systemGreen() : c::systemYellow());
}

Rect MainWindowController::modelSettingsAnchorFrame() const {
    if (!window_)
        return {};
    const CoordinateSpace space = ui::primaryScreenSpace();
    // Falls back to the window frame when the button is missing or sits in another top-level
    // window.
    if (!manageModelsButton_ || manageModelsButton_->window() != window_)
        return space.fromQt(QRectF(window_->frameGeometry()));
    // The button's global Qt rectangle is converted into program space through the primary screen.
    const QPoint topLeft = manageModelsButton_->mapToGlobal(QPoint(0, 0));
    return space.fromQt(QRectF(QRect(topLeft, manageModelsButton_->size())));
}

void MainWindowController::setLaunchAtLoginEnabled(bool enabled) {
    launchAtLoginEnabled_ = enabled;
    if (launchAtLoginToggle_)
        launchAtLoginToggle_->setChecked(enabled);
}

void MainWindowController::launchAtLoginChanged() {
    // Stores the switch's new state before reporting it, so launchAtLoginEnabled() already agrees
    // inside the callback.
    const bool enabled = launchAtLoginToggle_->isChecked();
    setLaunchAtLoginEnabled(enabled);
    if (onLaunchAtLoginChange)
        onLaunchAtLoginChange(enabled);
}

QString MainWindowController::shortenedResultText(const QString& text) {
    // Counts characters through ui::characterCount, not QString code units; e.g. an 80-character
    // text becomes 71 characters plus "..." (74), while a 74-character text stays whole.
    if (ui::characterCount(text) > 74)
        return ui::characterPrefix(text, 71) + QStringLiteral("...");
    return text;
}

void MainWindowController::setStatus(const QString& text, const QColor& color) {
    // Every write bumps the generation, so any reset still pending from an earlier message sees a
    // mismatch and leaves the line alone.
    ++statusGeneration_;
    statusLabel_->setText(text);
    statusLabel_->setColor(color);
}

void MainWindowController::resetStatusLater() {
    const int generation = statusGeneration_;
    QPointer<MainWindowController> self(this);
    // E.g. message A sets generation 5 and schedules a reset; message B at 2 s sets 6; A's reset
    // at 4 s finds 6 ≠ 5 and does nothing; B's reset at 6 s restores the ready text.
    s_.queue.after(statusResetDelay, [self, generation] {
        if (!self || self->statusGeneration_ != generation)
            return; // gone, or a newer message owns the line
        self->statusLabel_->setText(self->readyStatusText());
        self->statusLabel_->setColor(c::white(0.38));
    });
}

void MainWindowController::updateTranscription(const QString& text) {
    // No reset is scheduled: the live transcript stays until the next status write.
    setStatus(text.isEmpty() ? QStringLiteral("Listening...") : text, c::white(0.68));
}

void MainWindowController::showResult(const QString& text) {
    // An empty result returns to the ready text at once; a pasted one shows for 4 s.
    if (text.isEmpty()) {
        setStatus(readyStatusText(), c::white(0.38));
        return;
    }
    setStatus(QStringLiteral("Pasted: ") + shortenedResultText(text), c::systemGreen());
    resetStatusLater();
}

void MainWindowController::showStatusMessage(const QString& text, const QColor& color) {
    setStatus(text, color);
    resetStatusLater();
}

void MainWindowController::showError(const QString& message) {
    showStatusMessage(message, c::systemYellow());
}

} // namespace quorvane
