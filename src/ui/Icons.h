#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace quorvane::ui {

// Our own icons for the symbols the panels use, drawn as vectors.
enum class Symbol {
    microphone, // filled microphone
    stop,       // filled rounded square
    clockArrow, // clock face inside a circular arrow
    photo,      // photo on a tilted rectangle
    gear,       // filled gear
    copy,       // two overlapping documents
};

// Draws symbol centred in box, scaled to fit it with its own aspect kept. weight
// thickens the strokes the way heavier type is thicker.
void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color,
                QFont::Weight weight = QFont::Medium);

} // namespace quorvane::ui
