/*
 * Converts by shifting x by the primary screen's Qt left edge and mirroring y about its Qt bottom
 * edge; child frames mirror y about the parent's height and keep x.
 */
#include "platform/CoordinateSpace.h"

#include <cmath>

namespace quorvane {

CoordinateSpace::CoordinateSpace(const QRect& primary)
    : originX_(primary.x())
    , originY_(double(primary.y()) + primary.height()) {}

QRectF CoordinateSpace::toQt(const Rect& r) const {
    // E.g. with the primary screen at Qt (0,0,1920,1080), originY_ is 1080, and the program rect
    // {10,0,100,50} becomes Qt {10,1030,100,50}, its top-left lying 50 above the bottom edge.
    return {originX_ + r.x, originY_ - r.y - r.height, r.width, r.height};
}

Rect CoordinateSpace::fromQt(const QRectF& r) const {
    return {r.x() - originX_, originY_ - r.y() - r.height(), r.width(), r.height()};
}

QPointF CoordinateSpace::toQt(Point p) const {
    return {originX_ + p.x, originY_ - p.y};
}

Point CoordinateSpace::fromQt(const QPointF& p) const {
    return {p.x() - originX_, originY_ - p.y()};
}

Point CoordinateSpace::deltaFromQt(const QPointF& delta) {
    return {delta.x(), -delta.y()};
}

QRectF CoordinateSpace::childToQt(const Rect& r, double parentHeight) {
    return {r.x, parentHeight - r.y - r.height, r.width, r.height};
}

Rect CoordinateSpace::childFromQt(const QRectF& r, double parentHeight) {
    return {r.x(), parentHeight - r.y() - r.height(), r.width(), r.height()};
}

Point CoordinateSpace::childPointFromQt(const QPointF& p, double parentHeight) {
    return {p.x(), parentHeight - p.y()};
}

QRect CoordinateSpace::rounded(const QRectF& r) {
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    const int right = int(std::lround(r.left() + r.width()));
    const int bottom = int(std::lround(r.top() + r.height()));
    return {left, top, right - left, bottom - top};
}

} // namespace quorvane
