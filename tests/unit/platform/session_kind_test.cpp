/*
 * Checks that detectSessionKind sorts a session from what its environment and compositor report,
 * and that qtPlatformFor picks the Qt platform plugin for the kind it found. Going by the values
 * the rows give, each environment holds, in order, a Wayland display name, an X display, a session
 * type, a desktop name and the globals the compositor announced. The first test walks a table of
 * such environments with the kind and plugin each must produce, tracing every row by its label.
 * The second test checks that the six kinds get six different names.
 */
#include "platform/linux/SessionKind.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// What sway 1.7, KWin 5.27 and mutter 43 announce (the globals that tell them apart).
const QStringList swayGlobals{"wl_compositor",
                              "wl_shm",
                              "wl_seat",
                              "zwlr_layer_shell_v1",
                              "zwp_virtual_keyboard_manager_v1",
                              "zwlr_data_control_manager_v1",
                              "org_kde_kwin_server_decoration_manager",
                              "zwlr_foreign_toplevel_manager_v1"};
// KWin shares layer-shell and data-control with sway but adds org_kde_plasma_shell, and the rows
// expect kde from these globals even with no desktop name.
const QStringList kwinGlobals{"wl_compositor",
                              "wl_shm",
                              "wl_seat",
                              "zwlr_layer_shell_v1",
                              "zwlr_data_control_manager_v1",
                              "org_kde_plasma_shell",
                              "org_kde_kwin_server_decoration_manager"};
// No wlroots or KDE globals here, so the rows that use this list reach gnome only through their
// desktop name.
const QStringList mutterGlobals{"wl_compositor", "wl_shm", "wl_seat", "gtk_shell1", "xdg_wm_base"};
// Only core globals plus xdg_wm_base, so with this list the result rests on the desktop name
// alone: " gnome " gives gnome, anything else gives otherWayland.
const QStringList westonGlobals{"wl_compositor", "wl_shm", "wl_seat", "xdg_wm_base"};

// what labels the row in failure traces; kind and qtPlatform are the expected results, with an
// empty qtPlatform where no session is found.
struct Row {
    const char* what;
    SessionEnvironment environment;
    SessionKind kind;
    const char* qtPlatform;
};

} // namespace

TEST(SessionKind, FromTheEnvironmentAndTheCompositorsGlobals) {
    // qtPlatformFor takes the environment as well as the kind: GNOME with an X display expects xcb
    // and without one expects wayland. Rows with a Wayland display but no globals show that a
    // display name alone makes no Wayland session.
    const Row rows[] = {
        {"nothing at all", {}, SessionKind::none, ""},
        {"X11 session", {"", ":0", "x11", "XFCE", {}}, SessionKind::x11, "xcb"},
        {"X display only (Xvfb)", {"", ":99", "", "", {}}, SessionKind::x11, "xcb"},
        {"sway",
         {"wayland-1", "", "wayland", "sway", swayGlobals},
         SessionKind::wlroots,
         "wayland"},
        {"sway without XDG variables (headless)",
         {"wayland-1", "", "", "", swayGlobals},
         SessionKind::wlroots,
         "wayland"},
        {"sway with Xwayland",
         {"wayland-1", ":0", "wayland", "sway", swayGlobals},
         SessionKind::wlroots,
         "wayland"},
        {"wlroots with data-control but no virtual keyboard",
         {"wayland-1", "", "", "", {"zwlr_layer_shell_v1", "zwlr_data_control_manager_v1"}},
         SessionKind::wlroots,
         "wayland"},
        {"layer-shell alone is not enough",
         {"wayland-1", "", "", "", {"wl_compositor", "zwlr_layer_shell_v1"}},
         SessionKind::otherWayland,
         "wayland"},
        // KWin offers layer-shell and data-control too: Plasma must win over wlroots.
        {"Plasma", {"wayland-0", ":1", "wayland", "KDE", kwinGlobals}, SessionKind::kde, "wayland"},
        {"Plasma told by its globals",
         {"wayland-0", "", "", "", kwinGlobals},
         SessionKind::kde,
         "wayland"},
        {"KWin with fake-input only",
         {"wayland-0", "", "", "", {"org_kde_kwin_fake_input"}},
         SessionKind::kde,
         "wayland"},
        {"GNOME with Xwayland",
         {"wayland-0", ":0", "wayland", "ubuntu:GNOME", mutterGlobals},
         SessionKind::gnome,
         "xcb"},
        {"GNOME without Xwayland",
         {"wayland-0", "", "wayland", "GNOME", mutterGlobals},
         SessionKind::gnome,
         "wayland"},
        {"desktop names ignore case and blanks",
         {"wayland-0", "", "", " gnome ", westonGlobals},
         SessionKind::gnome,
         "wayland"},
        {"a desktop named like GNOME is not GNOME",
         {"wayland-0", "", "", "GNOME-Flashback-ish", westonGlobals},
         SessionKind::otherWayland,
         "wayland"},
        {"Weston",
         {"wayland-0", "", "wayland", "", westonGlobals},
         SessionKind::otherWayland,
         "wayland"},
        // A WAYLAND_DISPLAY left in an X11 session's environment, nobody answering.
        {"stale WAYLAND_DISPLAY under X11",
         {"wayland-0", ":0", "x11", "", {}},
         SessionKind::x11,
         "xcb"},
        {"stale WAYLAND_DISPLAY alone", {"wayland-0", "", "", "", {}}, SessionKind::none, ""},
        // An X11 session that also reaches a nested compositor stays X11.
        {"X11 session with a nested compositor",
         {"wayland-1", ":0", "x11", "", swayGlobals},
         SessionKind::x11,
         "xcb"},
    };
    for (const Row& row : rows) {
        // The expectations sit in a loop, so the trace is what tells which row failed.
        SCOPED_TRACE(row.what);
        const SessionKind kind = detectSessionKind(row.environment);
        // Equal names mean equal kinds only because the second test shows no two kinds share a
        // name.
        EXPECT_EQ(sessionKindName(kind), sessionKindName(row.kind));
        // An empty expected plugin becomes an empty QString, which is what the none rows require.
        EXPECT_EQ(qtPlatformFor(kind, row.environment), QString::fromLatin1(row.qtPlatform));
    }
}

TEST(SessionKind, EveryKindHasItsOwnName) {
    const SessionKind kinds[] = {SessionKind::none, SessionKind::x11,   SessionKind::wlroots,
                                 SessionKind::kde,  SessionKind::gnome, SessionKind::otherWayland};
    QStringList names;
    for (SessionKind kind : kinds)
        names << sessionKindName(kind);
    names.removeDuplicates();
    // Any two kinds sharing a name would leave fewer than six; a new kind must be added to the
    // array and to this count.
    EXPECT_EQ(names.size(), 6);
}
