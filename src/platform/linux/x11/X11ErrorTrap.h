#pragma once

struct _XDisplay;

namespace quorvane {

// Catches the X errors of one connection while it lives, instead of letting Xlib's default
// handler end the process; errors of other connections go to the handler that was there
// before. Main thread only. Restores the earlier handler when destroyed.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far, then returns the first
    // error code seen since the last call (0 for none) and forgets it.
    int sync();

    // Called by the installed handler: records an error of a trapped connection. False when
    // no trap watches that connection.
    static bool record(_XDisplay* display, int errorCode);
    // The handler that was installed before the outermost trap (an XErrorHandler), or null.
    static void* outsideHandler();

private:
    _XDisplay* display_;
    int firstError_ = 0;
    X11ErrorTrap* outer_;
    void* previousHandler_;
};

} // namespace quorvane
