/*
 * Keeps a live list of KWin's windows through the Plasma window-management Wayland protocol and
 * activates one on request. connect opens its own Wayland connection, and the constructor binds
 * the management global at version 4 and listens to it. Two round trips bring in the existing
 * windows and then their state; after that, the connection is read on the Qt event loop. Each
 * announced window gets an object, stored in windows_ and added to list_, whose title, app id and
 * active state feed list_ as they change. Unmapping removes the window from both and destroys its
 * object.
 */
#include "platform/linux/kde/KWinWindowList.h"

#include "platform/linux/wayland/WaylandConnection.h"

#include <plasma-window-management-client-protocol.h>
#include <wayland-client.h>

#include <cstdio>

namespace quorvane {

namespace {
// Version 4 has all we need (the state, the app id, destroying a window's object); later ones
// add events we would have to answer and name windows by uuid.
constexpr uint32_t kManagementVersion = 4;
} // namespace

struct KWinWindowListListeners {
    // data is the KWinWindowList the listeners were added with.
    static KWinWindowList* self(void* data) { return static_cast<KWinWindowList*>(data); }

    // KWin sends each change on its own: it takes effect at once.
    static void title(void* data, org_kde_plasma_window* window, const char* title) {
        self(data)->list_.setTitle(window, QString::fromUtf8(title));
        // done follows each single field, so the list reflects every change at once rather than
        // waiting for a batch.
        self(data)->list_.done(window);
    }
    static void appId(void* data, org_kde_plasma_window* window, const char* appId) {
        self(data)->list_.setAppId(window, QString::fromUtf8(appId));
        self(data)->list_.done(window);
    }
    static void state(void* data, org_kde_plasma_window* window, uint32_t flags) {
        // Only the active bit is kept; any other state bit is ignored.
        self(data)->list_.setActivated(window,
                                       flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
        self(data)->list_.done(window);
    }
    // Unmapped is the only event that removes a window.
    static void unmapped(void* data, org_kde_plasma_window* window) { self(data)->forget(window); }
    static void ignoreInt(void*, org_kde_plasma_window*, int32_t) {}
    static void ignoreUint(void*, org_kde_plasma_window*, uint32_t) {}
    static void ignoreText(void*, org_kde_plasma_window*, const char*) {}
    static void ignore(void*, org_kde_plasma_window*) {}
    static void ignoreParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
    static void ignoreGeometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t,
                               uint32_t) {}
    static void ignoreMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
    // Every event of version 4 gets a function, even the ignored ones, since libwayland calls each
    // slot without a null check.
    static constexpr org_kde_plasma_window_listener window{
        .title_changed = title,
        .app_id_changed = appId,
        .state_changed = state,
        .virtual_desktop_changed = ignoreInt,
        .themed_icon_name_changed = ignoreText,
        .unmapped = unmapped,
        .initial_state = ignore,
        .parent_window = ignoreParent,
        .geometry = ignoreGeometry,
        .icon_changed = ignore,
        .pid_changed = ignoreUint,
        .virtual_desktop_entered = ignoreText,
        .virtual_desktop_left = ignoreText,
        .application_menu = ignoreMenu,
        .activity_entered = ignoreText,
        .activity_left = ignoreText,
        .resource_name_changed = ignoreText,
    };

    static void showDesktop(void*, org_kde_plasma_window_management*, uint32_t) {}
    static void newWindow(void* data, org_kde_plasma_window_management* management,
                          uint32_t internalId) {
        KWinWindowList* list = self(data);
        org_kde_plasma_window* window =
            org_kde_plasma_window_management_get_window(management, internalId);
        // The object is recorded before its listener is set, so the destructor destroys it even if
        // it never sends an event.
        list->windows_.insert(window);
        list->list_.add(window);
        org_kde_plasma_window_add_listener(window, &KWinWindowListListeners::window, data);
    }
    static void stacking(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void stackingUuid(void*, org_kde_plasma_window_management*, const char*) {}
    static void windowWithUuid(void*, org_kde_plasma_window_management*, uint32_t, const char*) {}
    static constexpr org_kde_plasma_window_management_listener management{
        .show_desktop_changed = showDesktop,
        .window = newWindow,
        .stacking_order_changed = stacking,
        .stacking_order_uuid_changed = stackingUuid,
        .window_with_uuid = windowWithUuid,
    };
};

std::unique_ptr<KWinWindowList> KWinWindowList::connect() {
    auto connection = WaylandConnection::open();
    if (!connection)
        return nullptr;
    std::unique_ptr<KWinWindowList> list(new KWinWindowList(std::move(connection)));
    // No management object was bound, so there are no window events to wait for.
    if (!list->management_) {
        std::fprintf(stderr, "quorvane: KWin offers no window list to this program (is "
                             "org_kde_plasma_window_management in the X-KDE-Wayland-Interfaces "
                             "of its desktop entry?); the paste goes to the focused window\n");
        return nullptr;
    }
    // The windows there are now (each window's state comes after its object is made: two
    // round trips), then their changes as they come.
    if (!list->connection_->roundtrip() || !list->connection_->roundtrip())
        return nullptr;
    // From here on, events are handled as the Qt loop reads the connection, not by further round
    // trips.
    list->connection_->dispatchOnEventLoop();
    return list;
}

KWinWindowList::KWinWindowList(std::unique_ptr<WaylandConnection> connection)
    : WaylandWindowList(std::move(connection)) {
    // A null result leaves management_ null and adds no listener; connect then gives up.
    management_ = static_cast<org_kde_plasma_window_management*>(
        connection_->bind(&org_kde_plasma_window_management_interface, kManagementVersion));
    if (management_)
        org_kde_plasma_window_management_add_listener(management_,
                                                      &KWinWindowListListeners::management, this);
}

KWinWindowList::~KWinWindowList() {
    // Windows still mapped are destroyed here; unmapped ones were already destroyed by forget.
    for (org_kde_plasma_window* window : windows_)
        org_kde_plasma_window_destroy(window);
    if (management_)
        org_kde_plasma_window_management_destroy(management_);
}

void KWinWindowList::forget(org_kde_plasma_window* window) {
    list_.remove(window);
    // erase returns 1 only for a known window, so each window object is destroyed once even if
    // unmapped arrived twice.
    if (windows_.erase(window))
        org_kde_plasma_window_destroy(window);
}

void KWinWindowList::requestActivation(ToplevelList::Handle handle) {
    // The handle is the window object stored by list_.add, cast back; the mask and the value both
    // name only the active bit, so other states are left unchanged.
    org_kde_plasma_window_set_state(static_cast<org_kde_plasma_window*>(const_cast<void*>(handle)),
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE,
                                    ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
}

} // namespace quorvane
