#pragma once

#include "platform/linux/wayland/ToplevelList.h"
#include "platform/linux/wayland/WaylandWindowList.h"

#include <memory>
#include <set>

struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

namespace quorvane {

class WaylandConnection;

// KWin's window list: Plasma's window management on a Wayland connection of our own, read on
// the Qt event loop so the list stays current. KWin offers it only to programs whose desktop
// entry asks for it (X-KDE-Wayland-Interfaces=org_kde_plasma_window_management).
class KWinWindowList final : public WaylandWindowList {
public:
    // Null when no compositor answers or it offers no window management to this program.
    static std::unique_ptr<KWinWindowList> connect();
    ~KWinWindowList() override;

private:
    explicit KWinWindowList(std::unique_ptr<WaylandConnection> connection);
    void requestActivation(ToplevelList::Handle handle) override;
    void forget(org_kde_plasma_window* window);

    org_kde_plasma_window_management* management_ = nullptr;
    std::set<org_kde_plasma_window*> windows_;

    friend struct KWinWindowListListeners;
};

} // namespace quorvane
