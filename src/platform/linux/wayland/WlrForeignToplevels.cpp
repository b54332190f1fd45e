/*
 * Feeds the wlr foreign-toplevel manager's events into list_. Each new toplevel handle is recorded
 * in handles_, added to the list and given the handle listener; its title, app id, state and done
 * events become the list's pending changes and commits. connect opens a connection, binds the
 * manager and a seat, makes one round trip for the windows that exist now, and then reads on the
 * Qt event loop. Closed handles are forgotten and destroyed, and activation sends the activate
 * request with the stored seat.
 */
#include "platform/linux/wayland/WlrForeignToplevels.h"

#include "platform/linux/wayland/WaylandConnection.h"

#include <wayland-client.h>
#include <wlr-foreign-toplevel-management-unstable-v1-client-protocol.h>

#include <cstdio>

namespace quorvane {

namespace {
// Version 3 adds only the parent event, which we do not need; 2 and 1 serve as well.
constexpr uint32_t kManagerVersion = 3;
constexpr uint32_t kSeatVersion = 1;
} // namespace

struct WlrForeignToplevelListeners {
    // Every listener here was added with the WlrForeignToplevels as its data.
    static WlrForeignToplevels* self(void* data) { return static_cast<WlrForeignToplevels*>(data); }

    static void title(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
        self(data)->list_.setTitle(handle, QString::fromUtf8(title));
    }
    static void appId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
        self(data)->list_.setAppId(handle, QString::fromUtf8(appId));
    }
    static void output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        bool activated = false;
        const auto* state = static_cast<const uint32_t*>(states->data);
        // states is an array of 32-bit state values; the window counts as activated if any entry
        // is ACTIVATED, so an empty array means not active.
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
            activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        self(data)->list_.setActivated(handle, activated);
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        self(data)->list_.done(handle);
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        self(data)->forget(handle);
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
    // The slots follow the protocol's event order; output fills both the output enter slot and the
    // output leave slot.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handle{title, appId, output, output,
                                                                     state, done,  closed, parent};

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
        WlrForeignToplevels* list = self(data);
        // handles_ holds the proxies that forget and the destructor destroy; list_ only uses the
        // same pointer as its key.
        list->handles_.insert(handle);
        list->list_.add(handle);
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &WlrForeignToplevelListeners::handle,
                                                     data);
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        WlrForeignToplevels* list = self(data);
        // The manager will send no more toplevels, so it is destroyed and the pointer cleared so
        // that the destructor does not destroy it a second time.
        if (list->manager_ == manager) {
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
            list->manager_ = nullptr;
        }
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener manager{toplevel, finished};
};

std::unique_ptr<WlrForeignToplevels> WlrForeignToplevels::connect() {
    auto connection = WaylandConnection::open();
    if (!connection)
        return nullptr;
    std::unique_ptr<WlrForeignToplevels> list(new WlrForeignToplevels(std::move(connection)));
    if (!list->manager_ || !list->seat_) {
        // Names whichever of the two is missing, joined by "and" when both are.
        std::fprintf(stderr,
                     "quorvane: the Wayland compositor offers %s%s%s; the paste goes to the "
                     "focused window\n",
                     list->manager_ ? "" : "no foreign-toplevel manager",
                     !list->manager_ && !list->seat_ ? " and " : "", list->seat_ ? "" : "no seat");
        return nullptr;
    }
    // The windows there are now, then their changes as they come.
    if (!list->connection_->roundtrip())
        return nullptr;
    // From here on, events are read whenever the socket is readable, so list_ changes between
    // calls.
    list->connection_->dispatchOnEventLoop();
    return list;
}

WlrForeignToplevels::WlrForeignToplevels(std::unique_ptr<WaylandConnection> connection)
    : WaylandWindowList(std::move(connection)) {
    // bind returns null when the compositor lacks the global; connect checks both pointers
    // afterwards.
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        connection_->bind(&zwlr_foreign_toplevel_manager_v1_interface, kManagerVersion));
    seat_ = static_cast<wl_seat*>(connection_->bind(&wl_seat_interface, kSeatVersion));
    if (manager_)
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_,
                                                      &WlrForeignToplevelListeners::manager, this);
}

WlrForeignToplevels::~WlrForeignToplevels() {
    // Handles still open here are destroyed before the base class destroys the connection.
    for (zwlr_foreign_toplevel_handle_v1* handle : handles_)
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (manager_)
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    if (seat_)
        wl_seat_destroy(seat_);
}

void WlrForeignToplevels::forget(zwlr_foreign_toplevel_handle_v1* handle) {
    list_.remove(handle);
    // erase returns 1 only for a handle that is still recorded, so each handle is destroyed at
    // most once.
    if (handles_.erase(handle))
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

void WlrForeignToplevels::requestActivation(ToplevelList::Handle handle) {
    // list_ keys windows by these proxy pointers stored as const void*, so the cast recovers the
    // proxy.
    zwlr_foreign_toplevel_handle_v1_activate(
        static_cast<zwlr_foreign_toplevel_handle_v1*>(const_cast<void*>(handle)), seat_);
}

} // namespace quorvane
