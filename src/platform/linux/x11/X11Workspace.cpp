#include "platform/linux/x11/X11Workspace.h"

#include "platform/linux/qt/DetachedPrograms.h"

#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11ErrorTrap.h"

#include <QDesktopServices>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quorvane {

X11Workspace::X11Workspace()
    : connection_(X11Connection::open()) {
    if (!connection_)
        return;
    Display* display = connection_->display();
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    timeWindow_ = XCreateWindow(display, connection_->rootWindow(), -1, -1, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, CWEventMask, &attributes);
    // Events nobody waits for (keyboard map changes, stray property changes) are dropped.
    connection_->watch([](XEvent&) {});
}

X11Workspace::~X11Workspace() {
    if (connection_ && timeWindow_)
        XDestroyWindow(connection_->display(), timeWindow_);
}

QByteArray X11Workspace::property(unsigned long window, const char* name,
                                  unsigned long type) const {
    Display* display = connection_->display();
    const Atom atom = XInternAtom(display, name, False);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    X11ErrorTrap trap(display); // the window may vanish at any moment
    const int status = XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actualType,
                                          &format, &count, &remaining, &data);
    const bool failed = trap.sync() != 0 || status != Success;
    QByteArray bytes;
    if (!failed && data && actualType == type && count > 0) {
        const int unit = format == 32 ? int(sizeof(long)) : format / 8;
        bytes = QByteArray(reinterpret_cast<const char*>(data), int(count) * unit);
    }
    if (data)
        XFree(data);
    return bytes;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    if (!connection_)
        return std::nullopt;
    const QByteArray active = property(connection_->rootWindow(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (active.size() < int(sizeof(long)))
        return std::nullopt;
    const auto window = *reinterpret_cast<const unsigned long*>(active.constData());
    if (window == None)
        return std::nullopt;

    RunningApplication app;
    app.windowIdentifier = window;
    const QByteArray pid = property(window, "_NET_WM_PID", XA_CARDINAL);
    if (pid.size() >= int(sizeof(long)))
        app.processIdentifier = qint64(*reinterpret_cast<const unsigned long*>(pid.constData()));
    // WM_CLASS is the instance name and the class name, each ending in a NUL.
    const QList<QByteArray> names = property(window, "WM_CLASS", XA_STRING).split('\0');
    if (names.size() >= 1)
        app.localizedName = QString::fromLocal8Bit(names[0]);
    if (names.size() >= 2)
        app.bundleIdentifier = QString::fromLocal8Bit(names[1]);
    return app;
}

unsigned long X11Workspace::serverTime() {
    Display* display = connection_->display();
    const Atom probe = XInternAtom(display, "_QUORVANE_TIME_PROBE", False);
    XChangeProperty(display, timeWindow_, probe, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(display, timeWindow_, PropertyChangeMask, &event);
    return event.xproperty.time;
}

bool X11Workspace::activate(const RunningApplication& application) {
    if (!connection_ || application.windowIdentifier == 0)
        return false;
    Display* display = connection_->display();
    const Window window = application.windowIdentifier;
    {
        XWindowAttributes attributes;
        X11ErrorTrap trap(display);
        if (!XGetWindowAttributes(display, window, &attributes) || trap.sync() != 0)
            return false; // the window is gone
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: window managers do not second-guess it
    event.xclient.data.l[1] = long(serverTime());
    event.xclient.data.l[2] = 0;
    X11ErrorTrap trap(display);
    XSendEvent(display, connection_->rootWindow(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return trap.sync() == 0;
}

bool X11Workspace::openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool X11Workspace::startFirstAvailable(const QList<QStringList>& commands) {
    return startFirstAvailableDetached(commands);
}

} // namespace quorvane
