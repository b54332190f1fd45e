#include "platform/linux/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace quorvane {

namespace {

X11ErrorTrap* innermost = nullptr;

int handleError(Display* display, XErrorEvent* error) {
    if (X11ErrorTrap::record(display, error->error_code))
        return 0;
    if (auto previous = reinterpret_cast<XErrorHandler>(X11ErrorTrap::outsideHandler()))
        return previous(display, error);
    return 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(_XDisplay* display)
    : display_(display)
    , outer_(innermost) {
    // Errors of requests sent before the trap are not ours to catch.
    XSync(display_, False);
    innermost = this;
    previousHandler_ = reinterpret_cast<void*>(XSetErrorHandler(&handleError));
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previousHandler_));
    innermost = outer_;
}

int X11ErrorTrap::sync() {
    XSync(display_, False);
    const int error = firstError_;
    firstError_ = 0;
    return error;
}

bool X11ErrorTrap::record(_XDisplay* display, int errorCode) {
    for (X11ErrorTrap* trap = innermost; trap; trap = trap->outer_) {
        if (trap->display_ == display) {
            if (trap->firstError_ == 0)
                trap->firstError_ = errorCode;
            return true;
        }
    }
    return false;
}

void* X11ErrorTrap::outsideHandler() {
    X11ErrorTrap* outermost = innermost;
    while (outermost && outermost->outer_)
        outermost = outermost->outer_;
    return outermost ? outermost->previousHandler_ : nullptr;
}

} // namespace quorvane
