#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <functional>
#include <memory>

struct _XDisplay;
union _XEvent;

namespace quorvane {

// One Xlib connection of our own to the display named by DISPLAY, whose events are read on
// the main thread's event loop. Closing it releases everything the server keeps for it.
class X11Connection {
public:
    using EventHandler = std::function<void(_XEvent& event)>;

    // Null when no X11 display can be opened (no DISPLAY, a Wayland session without XWayland).
    static std::unique_ptr<X11Connection> open();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* display() const { return display_; }
    unsigned long rootWindow() const;

    // Calls handler on the main thread for every event of this connection from now on.
    void watch(EventHandler handler);
    // Handles the events already read; call after requests that wait for replies (they may
    // read events without the socket waking us again). Also posted for later by scheduleDrain.
    void drain();
    void scheduleDrain();

private:
    explicit X11Connection(_XDisplay* display);

    _XDisplay* display_;
    EventHandler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool draining_ = false;
};

} // namespace quorvane
