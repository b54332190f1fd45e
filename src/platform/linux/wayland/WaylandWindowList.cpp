#include "platform/linux/wayland/WaylandWindowList.h"

#include "platform/linux/wayland/WaylandConnection.h"

namespace quorvane {

WaylandWindowList::WaylandWindowList(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection)) {}

WaylandWindowList::~WaylandWindowList() = default;

std::optional<ToplevelList::Toplevel> WaylandWindowList::activeWindow() {
    // Focus changes the compositor made just before (a click, then the hotkey) may still be
    // on their way: catch up first.
    if (!connection_->roundtrip())
        return std::nullopt;
    return list_.active();
}

bool WaylandWindowList::activate(quint64 id, const QString& appId) {
    if (!connection_->roundtrip())
        return false;
    const ToplevelList::Handle handle = list_.handle(id, appId);
    if (!handle)
        return false;
    // The active window already has the keyboard: asking again would only stir the focus.
    if (const auto active = list_.active(); active && active->id == id)
        return true;
    requestActivation(handle);
    return connection_->flush();
}

} // namespace quorvane
