#pragma once

#include "platform/linux/wayland/ToplevelList.h"
#include "platform/linux/wayland/WaylandWindowList.h"

#include <memory>
#include <set>

struct wl_seat;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace quorvane {

class WaylandConnection;

// The window list of wlroots compositors (sway and its kin): the foreign-toplevel manager on a
// Wayland connection of our own, read on the Qt event loop so the list stays current.
class WlrForeignToplevels final : public WaylandWindowList {
public:
    // Null when no compositor answers or it offers no foreign-toplevel manager or no seat.
    static std::unique_ptr<WlrForeignToplevels> connect();
    ~WlrForeignToplevels() override;

private:
    explicit WlrForeignToplevels(std::unique_ptr<WaylandConnection> connection);
    void requestActivation(ToplevelList::Handle handle) override;
    void forget(zwlr_foreign_toplevel_handle_v1* handle);

    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::set<zwlr_foreign_toplevel_handle_v1*> handles_;

    friend struct WlrForeignToplevelListeners;
};

} // namespace quorvane
