#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quorvane {
class Workspace;
}

namespace quorvane::ui {

// Brings one of the program's windows to the front through the desktop's own activation
// (our process and the window's id, with a fresh time: window managers refuse focus requests
// that look older than the user's last input). A window the desktop has not mapped yet
// cannot be activated, so it is asked for again once the window is on screen.
class WindowActivation final : public QObject {
public:
    explicit WindowActivation(Workspace& workspace);

    // Activates window now when it is on screen, else once it is; nothing when it has no
    // native window yet (it is not shown). A later call replaces a pending one.
    void activate(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activateNow();

    Workspace& workspace_;
    QPointer<QWidget> window_;
    bool pending_ = false;
};

} // namespace quorvane::ui
