#pragma once

#include "platform/Workspace.h"

#include <QByteArray>
#include <memory>

namespace quorvane {

class X11Connection;

// The desktop through EWMH: the front application is the window in _NET_ACTIVE_WINDOW with
// its _NET_WM_PID and WM_CLASS; activation is a _NET_ACTIVE_WINDOW request from a pager
// (source 2) with a current server time, which window managers honour. Without an X11
// display there is no front application and nothing can be activated.
class X11Workspace final : public Workspace {
public:
    X11Workspace();
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    bool activate(const RunningApplication& application) override;
    bool openURL(const QUrl& url) override;
    bool startFirstAvailable(const QList<QStringList>& commands) override;

private:
    // The server's current time, from a property change on a window of our own.
    unsigned long serverTime();
    QByteArray property(unsigned long window, const char* name, unsigned long type) const;

    std::unique_ptr<X11Connection> connection_;
    unsigned long timeWindow_ = 0;
};

} // namespace quorvane
