#pragma once

#include "platform/linux/wayland/ToplevelList.h"

#include <memory>
#include <optional>

namespace quorvane {

class WaylandConnection;

// The windows of other programs as a Wayland compositor lists them to us (wlroots'
// foreign-toplevel, KWin's window management) on a connection of our own: which one is
// active, and activating one. Subclasses bind their protocol, keep list_ current from its
// events and say how a window is activated.
class WaylandWindowList {
public:
    virtual ~WaylandWindowList();
    WaylandWindowList(const WaylandWindowList&) = delete;
    WaylandWindowList& operator=(const WaylandWindowList&) = delete;

    // The active window once every event the compositor sent so far has been read; absent
    // when none is active or the connection has failed.
    std::optional<ToplevelList::Toplevel> activeWindow();
    // Asks the compositor to give the window with this id and app id the keyboard; false when
    // the window has closed, no listed window has both or the connection has failed.
    bool activate(quint64 id, const QString& appId);

protected:
    explicit WaylandWindowList(std::unique_ptr<WaylandConnection> connection);
    // Queues the protocol's request to activate the window of this handle (one of list_'s);
    // activate() flushes it.
    virtual void requestActivation(ToplevelList::Handle handle) = 0;

    // Destroyed after the subclass, so its protocol objects go before their connection.
    std::unique_ptr<WaylandConnection> connection_;
    ToplevelList list_;
};

} // namespace quorvane
