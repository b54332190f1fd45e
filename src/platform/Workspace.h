#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <optional>

namespace quorvane {

// A running application, seen through the window it had in front.
struct RunningApplication {
    qint64 processIdentifier = 0; // 0 when the window does not say
    QString bundleIdentifier; // the window's class name (X11 WM_CLASS class, Wayland app id), may
                              // be empty
    QString localizedName;    // the window's instance name (X11 WM_CLASS instance), may be empty
    quint64 windowIdentifier = 0; // the window that was in front

    bool operator==(const RunningApplication&) const = default;
};

// The desktop: which application is in front, bringing one forward, opening things.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The application whose window is active; absent when none is or the desktop cannot say.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Asks the desktop to bring the application's window forward; false when the request could
    // not be made (no display, the window is gone). Whether the desktop obeys is not known.
    virtual bool activate(const RunningApplication& application) = 0;
    // Opens a URL or folder with the desktop's handler; false when no handler took it.
    virtual bool openURL(const QUrl& url) = 0;
    // Starts the first command (program, then its arguments) whose program is on the search
    // path, detached and without a shell; false when none was found or it failed to start.
    virtual bool startFirstAvailable(const QList<QStringList>& commands) = 0;
};

} // namespace quorvane
