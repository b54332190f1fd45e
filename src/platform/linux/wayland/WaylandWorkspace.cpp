/*
 * Adapts a WaylandWindowList to the Workspace interface. The active window becomes a
 * RunningApplication whose identifier and name are both the app id and whose window identifier is
 * the list's id; activate sends those two values back to find the window. With no window list,
 * both window calls give nothing. URLs go to Qt and programs go to the detached starter.
 */
#include "platform/linux/wayland/WaylandWorkspace.h"

#include "platform/linux/qt/DetachedPrograms.h"
#include "platform/linux/wayland/WaylandWindowList.h"

#include <QDesktopServices>

namespace quorvane {

WaylandWorkspace::WaylandWorkspace(std::unique_ptr<WaylandWindowList> windows)
    : windows_(std::move(windows)) {}

WaylandWorkspace::~WaylandWorkspace() = default;

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication() const {
    if (!windows_)
        return std::nullopt;
    const std::optional<ToplevelList::Toplevel> window = windows_->activeWindow();
    if (!window)
        return std::nullopt;
    // Wayland has no instance name beside the app id; a title is no name (terminals put the
    // command line there).
    RunningApplication app;
    app.bundleIdentifier = window->appId;
    app.localizedName = window->appId;
    app.windowIdentifier = window->id;
    return app;
}

bool WaylandWorkspace::activate(const RunningApplication& application) {
    // Id 0 is never given to a listed window, so it means the application came without one.
    return windows_ && application.windowIdentifier != 0 &&
           windows_->activate(application.windowIdentifier, application.bundleIdentifier);
}

bool WaylandWorkspace::openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool WaylandWorkspace::startFirstAvailable(const QList<QStringList>& commands) {
    return startFirstAvailableDetached(commands);
}

} // namespace quorvane
