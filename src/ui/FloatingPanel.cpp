#include "ui/FloatingPanel.h"

#include "ui/CoordinateSpace.h"

#include <QGuiApplication>

namespace quorvane::ui {

FloatingPanel::FloatingPanel(const Rect& frame, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    setFrame(frame);
}

void FloatingPanel::setFrame(const Rect& frame) {
    frame_ = frame;
    setGeometry(CoordinateSpace::rounded(CoordinateSpace::ofPrimaryScreen().toQt(frame)));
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
    if (platformStacksWindows())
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

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (contentView_)
        contentView_->setGeometry(rect());
}

} // namespace quorvane::ui
