// The System Access rows: reading the four permissions, the 2 s poll, and each row's action.
#include "input/DesktopShortcuts.h"
#include "input/HotkeyManager.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/PermissionRequests.h"
#include "platform/Authorization.h"
#include "platform/KeyEvents.h"
#include "platform/MainQueue.h"
#include "platform/Words.h"
#include "platform/Workspace.h"
#include "ui/Colors.h"
#include "ui/MainButton.h"
#include "ui/RoundedBackground.h"
#include "ui/TextLabel.h"

#include <QGraphicsDropShadowEffect>

namespace quorvane {

namespace c = ui::colors;

// Cancelling the old handle first keeps a second call from leaving two polls running side by side.
// Each tick goes through a QPointer, so a tick that fires after the controller is destroyed does
// nothing.
void MainWindowController::startPermissionRefresh() {
    refreshTimer_.cancel();
    QPointer<MainWindowController> self(this);
    refreshTimer_ = s_.queue.every(permissionPollInterval, [self] {
        if (self)
            self->refreshPermissions();
    });
}

namespace {

// Absent answers from the desktop (nullopt) count as unbound, the same as a list that lacks
// "toggle".
bool toggleIsBound(DesktopShortcuts& shortcuts) {
    const std::optional<QStringList> bound = shortcuts.boundOnGnome();
    return bound && bound->contains(QStringLiteral("toggle"));
}

} // namespace

// The background reading only starts here; the sources built next still read the previous stored
// answer, and the new answer restyles the hotkeys row again when it is posted back.
void MainWindowController::refreshPermissions() {
    if (desktopShortcuts && runInBackground)
        readDesktopShortcutsInBackground(desktopShortcuts);
    const PermissionSources sources = permissionSources();
    for (PermissionKind kind : allPermissionKinds)
        applyPermission(readPermission(kind, sources));
}

// The empty fourth member is the desktop-shortcut probe; it stays empty when desktopShortcuts is
// null. The background variant captures this, so the sources must not outlive the controller.
PermissionSources MainWindowController::permissionSources() {
    PermissionSources sources{
        s_.authorization, s_.keyEvents, hotkeyManager, {}, chosenMicrophoneMissing};
    if (DesktopShortcuts* shortcuts = desktopShortcuts) {
        if (runInBackground)
            sources.desktopShortcutBound = [this] { return desktopShortcutBound_; };
        else
            sources.desktopShortcutBound = [shortcuts] { return toggleIsBound(*shortcuts); };
    }
    return sources;
}

// desktopShortcutReading_ lets only one reading run at a time: poll ticks that come meanwhile skip
// the read and use the stored value, and only the posted answer clears the flag.
void MainWindowController::readDesktopShortcutsInBackground(DesktopShortcuts* shortcuts) {
    if (desktopShortcutReading_)
        return;
    desktopShortcutReading_ = true;
    QPointer<MainWindowController> self(this);
    MainQueue* queue = &s_.queue;
    runInBackground([self, queue, shortcuts] {
        // The blocking read runs on the worker; only the bool crosses back, and every member is
        // written inside the posted lambda on the main queue.
        const bool bound = toggleIsBound(*shortcuts);
        queue->post([self, bound] {
            if (!self)
                return;
            self->desktopShortcutReading_ = false;
            self->desktopShortcutBound_ = bound;
            // Only the hotkeys row is restyled; the other three rows keep what the last full
            // refresh gave them.
            self->applyPermission(
                readPermission(PermissionKind::hotkeys, self->permissionSources()));
        });
    });
}

// Requires the rows to be built: dot, label and button are dereferenced without checks.
void MainWindowController::applyPermission(const PermissionReading& reading) {
    const PermissionRow& r = rows_[size_t(reading.kind)];
    const PermissionRowStyle style = permissionRowStyle(reading);
    r.dot->setFillColor(style.dotColor);
    auto* glow = qobject_cast<QGraphicsDropShadowEffect*>(r.dot->graphicsEffect());
    // The glow is created once per dot, owned by it, and reused on every later poll, so a 2 s poll
    // adds no new effects.
    if (!glow) {
        glow = new QGraphicsDropShadowEffect(r.dot);
        glow->setOffset(0, 0);
        r.dot->setGraphicsEffect(glow);
    }
    // The glow is drawn at 0.75 opacity.
    glow->setColor(ui::withAlpha(style.glowColor, style.glowColor.alphaF() * 0.75));
    // The blur radius is twice the style's radius, e.g. a radius of 6 blurs 12.
    glow->setBlurRadius(style.glowRadius * 2);
    r.label->setText(style.statusText);
    r.label->setColor(style.statusColor);
    r.button->setText(style.buttonTitle);
    r.button->setEnabled(style.buttonEnabled);
    // Starts from the button's current look so any fields the style does not set keep their
    // values.
    MainButton::Look look = r.button->look();
    look.tint = style.buttonTint;
    look.fill = style.buttonBackground;
    look.border = style.buttonBorder;
    r.button->setLook(look);
}

void MainWindowController::carryOut(PermissionKind kind, const PermissionRequestPlan& plan,
                                    const std::function<void(std::function<void()>)>& ask) {
    // The ask path disables the button and relabels it "Asking"; it has no shown re-enable of its
    // own and relies on the refresh after the answer, where applyPermission resets text and
    // enabled state.
    switch (plan.action) {
    case PermissionRequestPlan::Action::ask: {
        MainButton* button = rows_[size_t(kind)].button;
        button->setEnabled(false);
        button->setText(QStringLiteral("Asking"));
        // The answer may come on any thread, after the window is gone.
        QPointer<MainWindowController> self(this);
        MainQueue& queue = s_.queue;
        // The queue is taken by reference because it is a service that outlives the controller;
        // the QPointer then drops the update if the window is gone.
        ask([self, &queue, plan] {
            queue.post([self, plan] {
                if (!self)
                    return;
                self->refreshPermissions();
                self->showStatusMessage(plan.message, plan.color);
            });
        });
        return;
    }
    // Returns early because the message needs the opened program's name, not the plan's plain
    // message.
    case PermissionRequestPlan::Action::openSettings:
        // Says which program opened, or that none was found and what to open instead.
        showStatusMessage(
            permissionRequestMessage(kind, plan, openPermissionSettings(kind, s_.workspace)),
            plan.color);
        return;
    // Falls through to the shared message after the refresh.
    case PermissionRequestPlan::Action::refreshOnly:
        refreshPermissions();
        break;
    }
    showStatusMessage(plan.message, plan.color);
}

// The plan is chosen from the status at click time; the granted flag the callback receives is
// dropped because the refresh rereads every status.
void MainWindowController::requestMicrophoneAccess() {
    carryOut(PermissionKind::microphone, microphoneRequestPlan(s_.authorization.microphoneStatus()),
             [this](std::function<void()> answered) {
                 s_.authorization.requestMicrophoneAccess(
                     [answered = std::move(answered)](bool) { answered(); });
             });
}

void MainWindowController::requestSpeechAccess() {
    carryOut(PermissionKind::speech, speechRequestPlan(s_.authorization.speechRecognitionStatus()),
             [this](std::function<void()> answered) {
                 s_.authorization.requestSpeechRecognitionAuthorization(
                     [answered = std::move(answered)](AuthorizationStatus) { answered(); });
             });
}

void MainWindowController::requestAccessibilityAccess() {
    // The same request as the onboarding's; the poll picks up the change.
    if (requestKeyAccess(s_.keyEvents, s_.workspace).alreadyGranted) {
        refreshPermissions();
        showStatusMessage(QStringLiteral("Accessibility access is already granted."),
                          c::systemGreen());
        return;
    }
    showStatusMessage(keyAccessRequestMessage(s_.keyEvents.hotkeyRoute()), c::systemYellow());
}

void MainWindowController::fixHotkeysAccess() {
    // Three cases, in this order: no key grabs with a shortcuts writer, no key grabs without one,
    // and key grabs allowed.
    if (!s_.keyEvents.mayFilterAndPostKeys() && desktopShortcuts) {
        // The desktop runs our commands from shortcuts of its own; write the missing ones.
        const DesktopShortcuts::Outcome outcome = desktopShortcuts->installOnGnome();
        if (outcome.ok)
            desktopShortcutBound_ = true; // written just now; the next reading confirms it
        refreshPermissions();
        if (outcome.ok)
            showStatusMessage(QStringLiteral("Shortcuts added: ") + words::alternateToggleHotkey +
                                  QStringLiteral(" dictates, ") + words::screenshotHotkey +
                                  QStringLiteral(" pastes a screenshot."),
                              c::systemGreen());
        else
            showStatusMessage(QStringLiteral("Could not add the shortcuts: ") + outcome.problem,
                              c::systemYellow());
        return;
    }
    if (!s_.keyEvents.mayFilterAndPostKeys()) {
        // No key grabs here, whatever the Accessibility row reads: the desktop's own bindings
        // run the hotkeys, and the user makes them.
        refreshPermissions();
        showStatusMessage(hotkeyBindingAdvice(shortcutDesktop), c::systemYellow());
        return;
    }
    // The retry comes before the refresh and the filterActive check, so both reflect its outcome.
    if (hotkeyManager)
        hotkeyManager->retryWithKeyAccess();
    refreshPermissions();
    if (hotkeyManager && hotkeyManager->filterActive())
        showStatusMessage(QStringLiteral("Hotkeys are active."), c::systemGreen());
    else
        showStatusMessage(hotkeysStillInactiveMessage(s_.keyEvents.hotkeyRoute()),
                          c::systemYellow());
}

} // namespace quorvane
