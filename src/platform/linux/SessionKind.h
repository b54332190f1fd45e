#pragma once

#include <QString>
#include <QStringList>

namespace quorvane {

// The kind of desktop session the program runs in; it decides which bindings of the desktop
// services are made.
enum class SessionKind {
    none,         // neither an X11 display nor a Wayland compositor is reachable
    x11,          // an X11 session (or an X display with no Wayland compositor)
    wlroots,      // sway and its kin: layer-shell plus a virtual keyboard or data-control
    kde,          // KDE Plasma on KWin
    gnome,        // GNOME on mutter: no layer-shell, no data-control, no virtual keyboard
    otherWayland, // any other Wayland compositor
};

// What the session is read from: the environment and the interface names of the globals the
// Wayland compositor offers (empty when there is none or it could not be reached).
struct SessionEnvironment {
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString display;        // DISPLAY
    QString sessionType;    // XDG_SESSION_TYPE
    QString currentDesktop; // XDG_CURRENT_DESKTOP, a colon-separated list
    QStringList waylandGlobals;

    bool offers(const char* interfaceName) const;
};

// The session, from its environment alone; never fails (an unknown one is otherWayland or none).
SessionKind detectSessionKind(const SessionEnvironment& environment);

// The name of a kind, for messages ("x11", "wlroots", ...).
QString sessionKindName(SessionKind kind);

// The Qt platform plugin the program's windows use in this session: "xcb" where the windows go
// through X11 (X11 itself, and GNOME through Xwayland while an X display is there), "wayland"
// on the other Wayland compositors, empty where Qt's own choice stands.
QString qtPlatformFor(SessionKind kind, const SessionEnvironment& environment);

// The environment of this process and the globals its compositor offers (a short-lived Wayland
// connection of our own); globals stay empty when no compositor answers.
SessionEnvironment readSessionEnvironment();

} // namespace quorvane
