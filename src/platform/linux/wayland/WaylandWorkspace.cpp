#include "platform/linux/wayland/WaylandWorkspace.h"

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
    for (const QStringList& command : commands) {
        if (command.isEmpty())
            continue;
        const QString program = QStandardPaths::findExecutable(command.front());
        if (program.isEmpty())
            continue;
        // Detached and without a shell, as on X11.
        if (QProcess::startDetached(program, command.mid(1)))
            return true;
        std::fprintf(stderr, "quorvane: could not start %s\n", qPrintable(program));
        return false;
    }
    return false;
}

} // namespace quorvane
