#include "ui/FloatingPanel.h"

#include "ui/ViewFrames.h"

#include <QGuiApplication>
#include <QMoveEvent>
#include <QTimer>

namespace quorvane::ui {

FloatingPanel::FloatingPanel(const Rect& frame, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    // Marks the window for the desktop layer: on Wayland the composition root shows windows
    // so marked on the compositor's overlay layer, where they never take the keyboard.
    setProperty("floatingPanel", true);
    setFrame(frame);
    // Made now, so the window system knows the flags and the position before
    // the first show.
    create();
}

void FloatingPanel::setFrame(const Rect& frame) {
    frame_ = frame;
    mayCorrectPosition_ = true;
    setGeometry(CoordinateSpace::rounded(primaryScreenSpace().toQt(frame)));
}

void FloatingPanel::setFrameOrigin(Point origin) {
    setFrame({origin.x, origin.y, frame_.width, frame_.height});
}

void FloatingPanel::setContentSize(double width, double height) {
    setFrame({frame_.x, frame_.y, width, height});
}

namespace {

// The offscreen platform (tests, renderings) has no window opacity or stacking
// and warns on every attempt.
bool platformStacksWindows() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

} // namespace

void FloatingPanel::setAlpha(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    // Read by whoever draws the panel in the window system's place (the Wayland overlay layer,
    // where Qt's windows have no opacity and warn on every attempt).
    setProperty("floatingPanelAlpha", alpha_);
    if (platformStacksWindows() && QGuiApplication::platformName() != QLatin1String("wayland"))
        setWindowOpacity(alpha_);
}

void FloatingPanel::orderFront() {
    if (!isVisible())
        show();
    else if (platformStacksWindows())
        raise();
}

void FloatingPanel::orderOut() {
    hide();
}

void FloatingPanel::setContentView(QWidget* view) {
    contentView_ = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
}

void FloatingPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager that reparents the window may leave Qt believing it sits
    // at its frame's origin. Ask once more for the frame we set; the answer puts
    // Qt's idea of the position right again (once per frame, so a manager that
    // insists on another place is not argued with).
    const QRect wanted = CoordinateSpace::rounded(primaryScreenSpace().toQt(frame_));
    if (!isVisible() || event->pos() == wanted.topLeft() || !mayCorrectPosition_)
        return;
    mayCorrectPosition_ = false;
    QTimer::singleShot(0, this, [this, wanted] {
        if (geometry() != wanted)
            setGeometry(wanted);
    });
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (contentView_)
        contentView_->setGeometry(rect());
}

} // namespace quorvane::ui
