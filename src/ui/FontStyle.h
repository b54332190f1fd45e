#pragma once

#include <QFont>

namespace quorvane::ui {

// "System font N weight": the desktop's default family at N pixels (logical,
// fractions kept) with the Qt weight of the same name. Plain data, so a test can
// compare what a view was told to use.
struct FontStyle {
    double size = 13;
    QFont::Weight weight = QFont::Normal;

    bool operator==(const FontStyle&) const = default;

    static FontStyle system(double size, QFont::Weight weight) { return {size, weight}; }

    QFont toFont() const {
        QFont font; // the application's default family
        // Points at Qt's logical 96 dots per inch give exactly `size` pixels.
        font.setPointSizeF(size * 72.0 / 96.0);
        font.setWeight(weight);
        return font;
    }
};

} // namespace quorvane::ui
