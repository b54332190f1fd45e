#pragma once

#include "platform/Geometry.h"

#include <QPointF>
#include <QRect>
#include <QRectF>

namespace quorvane {

// The one conversion between the program's space (origin at the bottom-left of
// the primary screen, y up) and Qt's (origin top-left, y down). Frames of views
// inside a parent use the same rule with the parent's bottom-left as origin.
// Pure arithmetic: the screen's geometry is handed in, never looked up.
class CoordinateSpace {
public:
    // primaryQtGeometry: the primary screen's geometry in Qt's virtual desktop.
    explicit CoordinateSpace(const QRect& primaryQtGeometry);

    QRectF toQt(const Rect& r) const;
    Rect fromQt(const QRectF& r) const;
    QPointF toQt(Point p) const;
    Point fromQt(const QPointF& p) const;

    // A movement measured in Qt's space (y down) as a movement in the program's (y up).
    static Point deltaFromQt(const QPointF& delta);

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

} // namespace quorvane
