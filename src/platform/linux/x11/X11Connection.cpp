#include "platform/linux/x11/X11Connection.h"

#include <QMetaObject>

#include <X11/Xlib.h>

namespace quorvane {

std::unique_ptr<X11Connection> X11Connection::open() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    _XDisplay* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(_XDisplay* display)
    : display_(display) {}

X11Connection::~X11Connection() {
    notifier_.reset();
    XCloseDisplay(display_);
}

unsigned long X11Connection::rootWindow() const {
    return DefaultRootWindow(display_);
}

void X11Connection::watch(EventHandler handler) {
    handler_ = std::move(handler);
    if (!notifier_) {
        notifier_ =
            std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { drain(); });
    }
    scheduleDrain();
}

void X11Connection::drain() {
    if (draining_)
        return; // a handler that syncs calls back in; the outer loop picks the events up
    draining_ = true;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (handler_)
            handler_(event);
    }
    draining_ = false;
}

void X11Connection::scheduleDrain() {
    if (!notifier_)
        return;
    // Dropped when the notifier (and with it this connection) is gone by then.
    QMetaObject::invokeMethod(
        notifier_.get(), [this] { drain(); }, Qt::QueuedConnection);
}

} // namespace quorvane
