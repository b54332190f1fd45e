/*
 * Places child views from program-space frames and reads those frames back. The exact frame is
 * stored on the widget as a property, because the Qt geometry is rounded to whole pixels.
 */
#include "ui/ViewFrames.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace quorvane::ui {

namespace {
constexpr char kFrameProperty[] = "quorvaneFrame";
}

CoordinateSpace primaryScreenSpace() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return CoordinateSpace(screen ? screen->geometry() : QRect());
}

void placeView(QWidget* view, const Rect& frame) {
    const QWidget* parent = view->parentWidget();
    // A view without a parent is converted against its own frame's height.
    const double parentHeight = parent ? parent->height() : frame.height;
    view->setGeometry(CoordinateSpace::rounded(CoordinateSpace::childToQt(frame, parentHeight)));
    view->setProperty(kFrameProperty, QRectF(frame.x, frame.y, frame.width, frame.height));
}

Rect viewFrame(const QWidget* view) {
    const QVariant stored = view->property(kFrameProperty);
    if (stored.isValid()) {
        const QRectF r = stored.toRectF();
        return {r.x(), r.y(), r.width(), r.height()};
    }
    // Views never placed through placeView are converted from their integer geometry, using height
    // 0 when they have no parent.
    const QWidget* parent = view->parentWidget();
    return CoordinateSpace::childFromQt(view->geometry(), parent ? parent->height() : 0);
}

} // namespace quorvane::ui
