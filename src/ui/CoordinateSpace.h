#pragma once

#include "platform/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

class QWidget;

namespace quorvane::ui {

// The one conversion between the program's space (origin at the bottom-left of
// the primary screen, y up) and Qt's (origin top-left, y down). Frames of views
// inside a parent use the same rule with the parent's bottom-left as origin.
class CoordinateSpace {
public:
    // primaryQtGeometry: the primary screen's geometry in Qt's virtual desktop.
    explicit CoordinateSpace(const QRect& primaryQtGeometry);
    // From the application's primary screen; a 0-high space at the origin when there is none.
    static CoordinateSpace ofPrimaryScreen();

    QRectF toQt(const Rect& r) const;
    Rect fromQt(const QRectF& r) const;
    QPointF toQt(Point p) const;
    Point fromQt(const QPointF& p) const;

    // A child's frame measured from its parent's bottom-left corner, to and from Qt.
    static QRectF childToQt(const Rect& r, double parentHeight);
    static Rect childFromQt(const QRectF& r, double parentHeight);
    static Point childPointFromQt(const QPointF& p, double parentHeight);

    // Qt's integer geometry for a fractional one (edges rounded, not sizes).
    static QRect rounded(const QRectF& r);

private:
    double originX_; // Qt x of the program's origin
    double originY_; // Qt y of the program's origin (the primary screen's bottom edge)
};

// Places a child view at `frame` (program space, measured from its parent's
// bottom-left) and remembers that frame exactly; see viewFrame().
void placeView(QWidget* view, const Rect& frame);
// The frame last given to placeView(), or the view's geometry converted back.
Rect viewFrame(const QWidget* view);

} // namespace quorvane::ui
