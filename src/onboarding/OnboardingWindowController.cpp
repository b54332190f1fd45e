/*
 * Runs the first-run window. The constructor builds the window and its pages in order: an optional
 * move page, then welcome, permissions and how-to. showPage switches between pages, cross-fading
 * them through per-page opacity effects and giving keyboard focus to that page's main button. It
 * also starts or stops two repeating timers, the chevron wave on the move page and the permission
 * poll on the permissions page, so neither runs on any other page. Permission and install results
 * come back through the main queue, and closing the window by any route reaches windowWillClose
 * through the event filter.
 */
#include "onboarding/OnboardingWindowController.h"

#include "mainwindow/PermissionRequests.h"
#include "mainwindow/PermissionStatus.h"
#include "platform/Authorization.h"
#include "platform/KeyEvents.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "ui/Animator.h"
#include "ui/Colors.h"
#include "ui/MainButton.h"
#include "ui/RoundedBackground.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QUrl>
#include <QWindow>
#include <cstdio>

namespace quorvane {
namespace c = ui::colors;
namespace {

// Key of the flag written to user defaults on close; it is also named in the error message when
// that write fails.
const QString kOnboardingComplete = QStringLiteral("onboardingComplete");

// Sets the text and the colour (through the palette's WindowText role), then shows the label, so a
// hidden label appears with its first message.
void setLabel(QLabel* label, const QString& text, const QColor& color) {
    label->setText(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->show();
}

} // namespace

OnboardingWindowController::OnboardingWindowController(Services services,
                                                       const ui::Animator& animator,
                                                       bool needsMoveToApps, QObject* parent)
    : QObject(parent)
    , s_(std::move(services))
    , animator_(animator)
    , needsMoveToApps_(needsMoveToApps) {
    // The build order fixes the page indices: with the move page it is page 0 and the permissions
    // page is 2, which is what permissionsPageIndex returns. buildDots runs after every page
    // exists.
    buildWindow();
    if (needsMoveToApps_)
        buildMoveToAppsPage();
    buildWelcomePage();
    buildPermissionsPage();
    buildHowToPage();
    buildDots();
    // currentPage_ is already 0, so this takes the immediate path: only page 0 is visible, and the
    // arrow or the poll starts for it.
    showPage(0, false);
}

OnboardingWindowController::~OnboardingWindowController() {
    // Timers are cancelled first. Their callbacks check only the QPointer to this controller, and
    // that pointer stays set until the QObject base destructor runs.
    permTimer_.cancel();
    moveArrowTimer_.cancel();
    quitTimer_.cancel();
    work_.finish(10); // the copy touches no view, but is not left running behind us
    // If the window was already destroyed, the QPointer yields null and the delete does nothing.
    delete window_.data();
}

void OnboardingWindowController::show() {
    // window_ is a QPointer, so it is null once the window has been destroyed.
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
    activation_.activate(window_);
}

bool OnboardingWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Both finish() and the window's own close control end up here. Returning the base result
    // leaves the event unfiltered, so the close still happens.
    if (watched == window_ && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

// Also used on single buttons. At full alpha the effect is removed, and Qt deletes it. Below 1 the
// effect is created once and reused: for example, 0.5 adds an effect at 0.5, a later 0.2 reuses
// it, and a later 1 removes it.
void OnboardingWindowController::setPageAlpha(QWidget* page, double alpha) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
    if (alpha >= 1) {
        if (effect)
            page->setGraphicsEffect(nullptr); // opaque pages draw without an effect
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

void OnboardingWindowController::showPage(int index, bool animated) {
    // Calling nextPage on the last page lands here and does nothing.
    if (index < 0 || index >= pages_.size())
        return;
    const int previous = currentPage_;
    currentPage_ = index;
    recolorDots();
    // In the fade, the new page starts transparent on top of the old one. Each animator step sets
    // the old page to 1 - t and the new page to t. On completion the old page is hidden and made
    // opaque again, so a later immediate show needs no reset.
    if (animated && index != previous) {
        QWidget* from = pages_[previous];
        QWidget* to = pages_[index];
        setPageAlpha(to, 0);
        to->show();
        to->raise();
        // Guarded pointers let a page or controller destroyed mid-fade be skipped instead of
        // touched.
        QPointer<QWidget> oldPage(from), newPage(to);
        QPointer<OnboardingWindowController> self(this);
        animator_.animate(
            to, "fade", fadeDuration, ui::Easing::easeInEaseOut,
            [self, oldPage, newPage](double t) {
                if (!self)
                    return;
                if (oldPage)
                    self->setPageAlpha(oldPage, 1 - t);
                if (newPage)
                    self->setPageAlpha(newPage, t);
            },
            [self, oldPage] {
                if (!self || !oldPage)
                    return;
                oldPage->hide();
                self->setPageAlpha(oldPage, 1);
            });
    } else {
        // Immediate path: only the target is visible, and every page is set opaque, which also
        // clears any opacity effect a fade left behind.
        for (int i = 0; i < pages_.size(); ++i) {
            pages_[i]->setVisible(i == index);
            setPageAlpha(pages_[i], 1);
        }
    }
    focusMainButton();
    // The move page runs the chevron wave and never the poll. The early return keeps the code
    // below from stopping the arrow again.
    if (index == 0 && needsMoveToApps_) {
        startArrowAnimation();
        stopPermissionChecking();
        return;
    }
    stopArrowAnimation();
    // The permissions page is index 2 with the move page and 1 without it. Every other page stops
    // the poll.
    if (index == permissionsPageIndex())
        startPermissionChecking();
    else
        stopPermissionChecking();
}

MainButton* OnboardingWindowController::mainButton(int page) const {
    if (page < 0 || page >= pages_.size())
        return nullptr;
    // Once a move has succeeded, the relaunch button replaces the move button as page 0's main
    // button.
    if (page == 0 && needsMoveToApps_)
        return relaunchButton_ ? relaunchButton_ : moveButton_;
    // QList::value returns null for an index with no button.
    return pageButtons_.value(page);
}

void OnboardingWindowController::focusMainButton() {
    // The keyboard alone drives the pages: Return presses the button that has the focus.
    if (MainButton* button = mainButton(currentPage_))
        button->setFocus(Qt::OtherFocusReason);
}

void OnboardingWindowController::recolorDots() {
    // Only the current page's dot uses the accent colour; the others are faint white.
    for (int i = 0; i < pageDots_.size(); ++i)
        pageDots_[i]->setFillColor(i == currentPage_ ? c::accent() : c::white(0.15));
}

void OnboardingWindowController::nextPage() {
    showPage(currentPage_ + 1, true);
}

// Skipping the move only advances one page, to the welcome page.
void OnboardingWindowController::skipMoveToApps() {
    showPage(currentPage_ + 1, true);
}

void OnboardingWindowController::finish() {
    // Closing, rather than calling windowWillClose directly, keeps one path for every way the
    // window closes.
    if (window_)
        window_->close();
}

void OnboardingWindowController::windowWillClose() {
    stopPermissionChecking();
    stopArrowAnimation();
    // A failed write is only logged. The window still closes and onComplete still runs.
    if (!s_.userDefaults.setBool(kOnboardingComplete, true))
        std::fprintf(stderr, "quorvane: could not store %s; onboarding shows again next time\n",
                     qPrintable(kOnboardingComplete));
    // The callback is moved out and cleared before it runs, so a second close event, or one raised
    // from inside the callback, finds it empty.
    std::function<void()> complete = std::move(onComplete);
    onComplete = nullptr; // at most once
    if (complete)
        complete();
}

// Permissions ----------------------------------------------------------------------------

void OnboardingWindowController::startPermissionChecking() {
    // Cancelling first means entering the page twice cannot leave two polls running. The immediate
    // refresh corrects the rows before the first tick, one interval later.
    permTimer_.cancel();
    refreshPermissions();
    QPointer<OnboardingWindowController> self(this);
    permTimer_ = s_.queue.every(permissionPollInterval, [self] {
        if (self)
            self->refreshPermissions();
    });
}

void OnboardingWindowController::stopPermissionChecking() {
    permTimer_.cancel();
    // Replacing the handle with an empty one leaves isPermissionPollRunning reporting false.
    permTimer_ = TimerHandle();
}

void OnboardingWindowController::refreshPermissions() {
    // The same readings as the main window's rows: a missing device or model is not granted.
    const PermissionSources sources{s_.authorization, s_.keyEvents, nullptr};
    const PermissionKind kinds[3] = {PermissionKind::microphone, PermissionKind::speech,
                                     PermissionKind::accessibility};
    // rows_ follows the order of kinds: 0 microphone, 1 speech, 2 accessibility. A granted row
    // shows a green dot and a disabled "Granted" button; otherwise it shows a faint dot and an
    // enabled accent "Grant" button.
    for (int i = 0; i < 3; ++i) {
        const bool granted = readPermission(kinds[i], sources).granted;
        rows_[i].dot->setFillColor(granted ? c::systemGreen() : c::white(0.2));
        MainButton* button = rows_[i].button;
        button->setText(granted ? QStringLiteral("Granted") : QStringLiteral("Grant"));
        MainButton::Look look = button->look();
        look.tint = granted ? c::systemGreen() : c::accent();
        button->setLook(look);
        button->setEnabled(!granted);
    }
}

void OnboardingWindowController::grantMic() {
    // The plan comes from the current status. For ask, the answer is posted to the main queue
    // before any view is touched, and it is ignored if the controller is gone. The queue is
    // captured by reference because Services requires it to outlive the controller.
    const PermissionRequestPlan plan = microphoneRequestPlan(s_.authorization.microphoneStatus());
    if (plan.action == PermissionRequestPlan::Action::ask) {
        QPointer<OnboardingWindowController> self(this);
        MainQueue& queue = s_.queue;
        s_.authorization.requestMicrophoneAccess([self, &queue](bool) {
            queue.post([self] {
                if (self)
                    self->refreshPermissions();
            });
        });
        return;
    }
    // Any action other than ask or openSettings just refreshes the rows.
    if (plan.action == PermissionRequestPlan::Action::openSettings)
        openPermissionSettings(PermissionKind::microphone, s_.workspace);
    refreshPermissions();
}

void OnboardingWindowController::grantSpeech() {
    const PermissionRequestPlan plan =
        speechRequestPlan(s_.authorization.speechRecognitionStatus());
    if (plan.action == PermissionRequestPlan::Action::ask) {
        QPointer<OnboardingWindowController> self(this);
        MainQueue& queue = s_.queue;
        s_.authorization.requestSpeechRecognitionAuthorization([self, &queue](AuthorizationStatus) {
            queue.post([self] {
                if (self)
                    self->refreshPermissions();
            });
        });
        return;
    }
    if (plan.action == PermissionRequestPlan::Action::openSettings)
        openPermissionSettings(PermissionKind::speech, s_.workspace);
    refreshPermissions();
}

void OnboardingWindowController::grantAccess() {
    // The main window's request: the portal's consent where the desktop asks for one, the
    // key-access prompt, the keyboard settings. The poll picks up the change.
    requestKeyAccess(s_.keyEvents, s_.workspace);
    // The rows refresh now, and the running poll catches the change once it is granted.
    refreshPermissions();
}

// The move page ---------------------------------------------------------------------------

double OnboardingWindowController::chevronOpacity(int tick, int index) {
    // Gives a six-tick cycle. The +30 keeps the operand non-negative while index is at most tick +
    // 30. For k = 0 through 5 the opacity is 0 (raised to the 0.1 floor), 0.45, 0.9, 0.6, 0.4 and
    // 0.2. Chevron i reaches its peak one tick after chevron i - 1.
    const int k = (tick - index + 30) % 6;
    const double opacity = k > 2 ? (6.0 - k) / 3.0 * 0.6 : (k / 2.0) * 0.9;
    return std::max(opacity, 0.1);
}

void OnboardingWindowController::startArrowAnimation() {
    // With no chevrons built there is nothing to animate, and no timer starts.
    if (moveArrowLayers_.isEmpty())
        return;
    moveArrowTimer_.cancel();
    // Resetting the tick restarts the wave from the same phase every time the page is shown.
    chevronTick_ = 0;
    QPointer<OnboardingWindowController> self(this);
    moveArrowTimer_ = s_.queue.every(chevronInterval, [self] {
        if (!self)
            return;
        for (int i = 0; i < self->moveArrowLayers_.size(); ++i)
            self->moveArrowLayers_[i]->setOpacity(chevronOpacity(self->chevronTick_, i));
        ++self->chevronTick_;
    });
}

void OnboardingWindowController::stopArrowAnimation() {
    moveArrowTimer_.cancel();
    moveArrowTimer_ = TimerHandle();
    // Stopping hides every chevron completely, below the 0.1 floor the wave never goes under.
    for (ChevronView* chevron : moveArrowLayers_)
        chevron->setOpacity(0);
}

void OnboardingWindowController::doMoveToApplications() {
    // It is the flag, not the half-dimmed button, that blocks a second press while the copy runs.
    // Without a move page there is nothing to do.
    if (isMovingToApplications_ || !moveButton_)
        return;
    isMovingToApplications_ = true;
    setPageAlpha(moveButton_, 0.5);
    setLabel(moveStatusLabel_, QStringLiteral("Moving…"), c::white(0.5));
    QPointer<OnboardingWindowController> self(this);
    MainQueue& queue = s_.queue;
    // The install function is copied into the job and runs off the main thread. Without one, the
    // job reports failure with a fixed reason.
    const Install install = s_.install;
    // The result is posted back to the main queue, and views are updated only there, after
    // checking that the controller still exists.
    work_.start([self, &queue, install](const ProcessCancellation&) {
        QString error;
        const bool ok = install ? install(&error) : false;
        if (!install)
            error = QStringLiteral("nothing to install");
        queue.post([self, ok, error] {
            if (!self)
                return;
            if (ok)
                self->showMoveSuccess();
            else
                self->showMoveFailure(error);
        });
    });
}

void OnboardingWindowController::showMoveSuccess() {
    stopArrowAnimation();
    setLabel(moveStatusLabel_, QStringLiteral("Moved successfully!"), c::systemGreen());
    // The relaunch button is created on page 0, starting transparent and fading in over 0.4 s.
    // Focus moves to it only if page 0 is the one showing.
    moveButton_->hide();
    relaunchButton_ = accentButton(pages_[0], QStringLiteral("Relaunch Quorvane"), 280, 120, 130,
                                   &OnboardingWindowController::relaunchFromApplications);
    setPageAlpha(relaunchButton_, 0);
    relaunchButton_->show();
    if (currentPage_ == 0)
        focusMainButton();
    QPointer<MainButton> button(relaunchButton_);
    QPointer<OnboardingWindowController> self(this);
    animator_.animate(relaunchButton_, "fadeIn", 0.4, ui::Easing::easeInEaseOut,
                      [self, button](double t) {
                          if (self && button)
                              self->setPageAlpha(button, t);
                      });
}

void OnboardingWindowController::showMoveFailure(const QString& reason) {
    std::fprintf(stderr, "quorvane: could not install into %s: %s\n", qPrintable(s_.installParent),
                 qPrintable(reason));
    // The failure message replaces "Moving…", the button returns to full opacity, and the flag is
    // cleared so the user can try again.
    setLabel(moveStatusLabel_,
             QStringLiteral("Couldn't move automatically. Install the quorvane package, or "
                            "run cmake --install build --prefix ~/.local in the source folder."),
             c::systemOrange());
    setPageAlpha(moveButton_, 1);
    isMovingToApplications_ = false;
    // The folder of installParent is opened so the user can install by hand. If that fails, it is
    // only logged.
    if (!s_.workspace.openURL(QUrl::fromLocalFile(s_.installParent)))
        std::fprintf(stderr, "quorvane: could not open %s in the file manager\n",
                     qPrintable(s_.installParent));
}

void OnboardingWindowController::relaunchFromApplications() {
    // The new copy waits for this one to leave before it takes over.
    if (!s_.workspace.startFirstAvailable(
            {{s_.installedExecutable, QStringLiteral("--after-relaunch")}})) {
        // Quitting now would leave the user with no copy running.
        std::fprintf(stderr, "quorvane: could not start %s\n", qPrintable(s_.installedExecutable));
        return;
    }
    QPointer<OnboardingWindowController> self(this);
    // This copy quits relaunchQuitDelay (0.6 s) after the new one starts, and only if onQuit is
    // set.
    quitTimer_ = s_.queue.after(relaunchQuitDelay, [self] {
        if (self && self->onQuit)
            self->onQuit();
    });
}

} // namespace quorvane
