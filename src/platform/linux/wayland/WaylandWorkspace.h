#pragma once

#include "platform/Workspace.h"

#include <memory>

namespace quorvane {

class WaylandWindowList;

// The desktop in a Wayland session. The front application is the active window of the
// compositor's window list (app id as class and instance name, our id of the window); where
// the compositor lists no windows to us there is none, nothing is activated and a paste goes
// to the window that has the keyboard (our panels never take it). URLs and programs open as
// on X11.
class WaylandWorkspace final : public Workspace {
public:
    // windows may be null: the compositor lists no windows.
    explicit WaylandWorkspace(std::unique_ptr<WaylandWindowList> windows = nullptr);
    ~WaylandWorkspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(const RunningApplication& application) override;
    bool openURL(const QUrl& url) override;
    bool startFirstAvailable(const QList<QStringList>& commands) override;

private:
    std::unique_ptr<WaylandWindowList> windows_;
};

} // namespace quorvane
