/*
 * Decides which kind of desktop session the program runs in, then maps that kind to a name and to
 * a Qt platform plugin. readSessionEnvironment gathers the environment variables and, only when
 * WAYLAND_DISPLAY is set, the compositor's globals through a short-lived connection.
 * detectSessionKind works on that snapshot alone, so any made-up environment can be fed to it.
 */
#include "platform/linux/SessionKind.h"

#include "platform/linux/wayland/WaylandConnection.h"

namespace quorvane {
namespace {

// XDG_CURRENT_DESKTOP may list several names, such as "ubuntu:GNOME". A match with any one of them
// counts, ignoring case and surrounding spaces.
bool desktopIs(const SessionEnvironment& environment, QLatin1String name) {
    const QStringList desktops = environment.currentDesktop.split(u':', Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        if (desktop.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool SessionEnvironment::offers(const char* interfaceName) const {
    return waylandGlobals.contains(QLatin1String(interfaceName));
}

SessionKind detectSessionKind(const SessionEnvironment& environment) {
    const bool hasX = !environment.display.isEmpty();
    // A WAYLAND_DISPLAY whose compositor does not answer (left over in the environment of an
    // X11 session, or the compositor is gone) counts as no compositor.
    const bool hasWayland =
        !environment.waylandDisplay.isEmpty() && !environment.waylandGlobals.isEmpty();
    // X11 is chosen when no compositor answers, or when an X display exists and the session type
    // says x11. For example, DISPLAY=:0 with XDG_SESSION_TYPE=x11 is x11 even with globals
    // present. With neither an answering compositor nor DISPLAY the result is none.
    if (!hasWayland || (hasX && environment.sessionType.compare(u"x11", Qt::CaseInsensitive) == 0))
        return hasX ? SessionKind::x11 : SessionKind::none;

    // Desktop names and globals are checked for KDE before GNOME, so a list naming both desktops
    // counts as kde.
    if (desktopIs(environment, QLatin1String("KDE")) ||
        environment.offers("org_kde_plasma_shell") || environment.offers("org_kde_kwin_fake_input"))
        return SessionKind::kde;
    if (desktopIs(environment, QLatin1String("GNOME")) || environment.offers("gtk_shell1"))
        return SessionKind::gnome;
    // wlroots needs layer-shell together with a virtual keyboard or data-control; layer-shell
    // alone falls through to otherWayland.
    if (environment.offers("zwlr_layer_shell_v1") &&
        (environment.offers("zwp_virtual_keyboard_manager_v1") ||
         environment.offers("zwlr_data_control_manager_v1")))
        return SessionKind::wlroots;
    return SessionKind::otherWayland;
}

QString sessionKindName(SessionKind kind) {
    switch (kind) {
    case SessionKind::none:
        return QStringLiteral("none");
    case SessionKind::x11:
        return QStringLiteral("x11");
    case SessionKind::wlroots:
        return QStringLiteral("wlroots");
    case SessionKind::kde:
        return QStringLiteral("kde");
    case SessionKind::gnome:
        return QStringLiteral("gnome");
    case SessionKind::otherWayland:
        return QStringLiteral("other-wayland");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("unknown");
}

QString qtPlatformFor(SessionKind kind, const SessionEnvironment& environment) {
    switch (kind) {
    case SessionKind::x11:
        return QStringLiteral("xcb");
    case SessionKind::gnome:
        // GNOME windows use Xwayland whenever DISPLAY is set, and native Wayland otherwise.
        return environment.display.isEmpty() ? QStringLiteral("wayland") : QStringLiteral("xcb");
    case SessionKind::wlroots:
    case SessionKind::kde:
    case SessionKind::otherWayland:
        return QStringLiteral("wayland");
    case SessionKind::none:
        break;
    }
    return {};
}

SessionEnvironment readSessionEnvironment() {
    SessionEnvironment environment;
    environment.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    environment.display = qEnvironmentVariable("DISPLAY");
    environment.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (!environment.waylandDisplay.isEmpty()) {
        if (auto connection = WaylandConnection::open())
            environment.waylandGlobals = connection->globalNames();
    }
    return environment;
}

} // namespace quorvane
