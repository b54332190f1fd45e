/*
 * Asks Workspace to activate a window, given this process's id and the window's native id. When
 * the window is not yet on screen, it waits for the window's first Expose.
 */
#include "ui/WindowActivation.h"

#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace quorvane::ui {

WindowActivation::WindowActivation(Workspace& workspace)
    : workspace_(workspace) {}

void WindowActivation::activate(QWidget* window) {
    window_ = window;
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (handle && handle->isExposed()) {
        activateNow();
    } else if (handle) {
        // pending_ keeps the filter from being installed twice. Because eventFilter reads window_,
        // a later call retargets the wait.
        if (!pending_)
            handle->installEventFilter(this);
        pending_ = true;
    }
}

bool WindowActivation::eventFilter(QObject* watched, QEvent* event) {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (pending_ && handle && watched == handle && event->type() == QEvent::Expose &&
        handle->isExposed()) {
        // pending_ is cleared first, so one activation follows each wait; the event still goes on
        // to its normal handling.
        pending_ = false;
        activateNow();
    }
    return QObject::eventFilter(watched, event);
}

void WindowActivation::activateNow() {
    RunningApplication self;
    self.processIdentifier = QCoreApplication::applicationPid();
    self.windowIdentifier = quint64(window_->winId());
    workspace_.activate(self);
}

} // namespace quorvane::ui
