#pragma once

#include <algorithm>

namespace quorvane {

// Points in the program's own space: origin at the bottom-left corner of the
// primary screen, x to the right, y upwards. CoordinateSpace converts to and from Qt's.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle in the program's space, given by its bottom-left corner and size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double midX() const { return x + width / 2; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midY() const { return y + height / 2; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    // The pointer-in-rectangle test of an unflipped space: the bottom edge is
    // outside, the top edge inside, the left edge inside, the right edge outside.
    bool containsMouse(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y > minY() && p.y <= maxY();
    }
    // True when both rectangles share some area (touching edges do not count).
    bool intersects(const Rect& o) const {
        return !isEmpty() && !o.isEmpty() && minX() < o.maxX() && o.minX() < maxX() &&
               minY() < o.maxY() && o.minY() < maxY();
    }
    // The shared area; the zero rectangle when they do not intersect.
    Rect intersected(const Rect& o) const {
        if (!intersects(o))
            return {};
        const double x0 = std::max(minX(), o.minX());
        const double y0 = std::max(minY(), o.minY());
        return {x0, y0, std::min(maxX(), o.maxX()) - x0, std::min(maxY(), o.maxY()) - y0};
    }
};

} // namespace quorvane
