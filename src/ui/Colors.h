#pragma once

#include <QColor>

namespace quorvane::ui {

// Colours from red, green and blue in 0-1 with an alpha.
inline QColor rgb(double r, double g, double b, double alpha = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}
// The same colour with another alpha.
inline QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// The named colours of the interface (dark appearance).
namespace colors {
inline QColor accent(double alpha = 1.0) {
    return rgb(0.45, 0.35, 0.95, alpha);
}
inline QColor accentLight(double alpha = 1.0) {
    return rgb(0.66, 0.55, 0.98, alpha);
}
inline QColor panelDark(double alpha) {
    return rgb(0.067, 0.067, 0.078, alpha);
}
inline QColor white(double alpha = 1.0) {
    return rgb(1, 1, 1, alpha);
}
inline QColor systemGreen(double alpha = 1.0) {
    return rgb(0.19, 0.82, 0.35, alpha);
}
inline QColor systemYellow(double alpha = 1.0) {
    return rgb(1.0, 0.84, 0.04, alpha);
}
inline QColor systemRed(double alpha = 1.0) {
    return rgb(1.0, 0.27, 0.23, alpha);
}
inline QColor systemOrange(double alpha = 1.0) {
    return rgb(1.0, 0.62, 0.04, alpha);
}
inline QColor systemGray(double alpha = 1.0) {
    return rgb(0.56, 0.56, 0.58, alpha);
}
} // namespace colors

} // namespace quorvane::ui
