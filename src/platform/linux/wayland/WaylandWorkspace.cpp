#include "platform/linux/wayland/WaylandWorkspace.h"

#include "platform/linux/DetachedPrograms.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>

namespace quorvane {

std::optional<RunningApplication> WaylandWorkspace::frontmostApplication() const {
    return std::nullopt;
}

bool WaylandWorkspace::activate(const RunningApplication&) {
    return false;
}

bool WaylandWorkspace::openURL(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

bool WaylandWorkspace::startFirstAvailable(const QList<QStringList>& commands) {
    return startFirstAvailableDetached(commands);
}

} // namespace quorvane
