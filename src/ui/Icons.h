#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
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

// The stroke width, in design points, of symbols drawn at `weight`.
double symbolStroke(QFont::Weight weight = QFont::Medium);

// The microphone in the 24-point design square (y down), as drawSymbol draws it for
// Symbol::microphone with strokes of `stroke`: the body filled, the lines stroked with round
// caps.
struct MicrophoneShape {
    QPainterPath body;
    QPainterPath lines;
    double lineWidth = 0;
};
MicrophoneShape microphoneShape(double stroke);

} // namespace quorvane::ui
