#pragma once

#include "platform/Workspace.h"

namespace quorvane {

// The desktop in a Wayland session where the compositor tells no client which window is
// active: there is no front application, so nothing is activated and a paste goes to the window
// that has the keyboard (our panels never take it). URLs and programs open as on X11.
class WaylandWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(const RunningApplication& application) override;
    bool openURL(const QUrl& url) override;
    bool startFirstAvailable(const QList<QStringList>& commands) override;
};

} // namespace quorvane
