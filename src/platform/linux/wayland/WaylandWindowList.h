#pragma once

#include "platform/linux/wayland/ToplevelList.h"

#include <optional>

namespace quorvane {

// The windows of other programs as a Wayland compositor lists them to us (wlroots'
// foreign-toplevel, KWin's window management): which one is active, and activating one.
class WaylandWindowList {
public:
    virtual ~WaylandWindowList() = default;

    // The active window once every event the compositor sent so far has been read; absent
    // when none is active or the connection has failed.
    virtual std::optional<ToplevelList::Toplevel> activeWindow() = 0;
    // Asks the compositor to give the window with this id and app id the keyboard; false when
    // the window has closed, no listed window has both or the connection has failed.
    virtual bool activate(quint64 id, const QString& appId) = 0;
};

} // namespace quorvane
