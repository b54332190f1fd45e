/*
 * Picks a symbol for each permission row and paints one symbol per widget. The microphone is
 * handed to ui::drawSymbol. Every other symbol is drawn by a helper in a 24-unit square that
 * paintEvent has already centred, scaled and given the tint as its brush. Each helper must
 * therefore run after that setup, and it reads its color back from the brush.
 */
#include "mainwindow/SymbolView.h"

#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quorvane {

namespace {

// Symbols are designed in a 24-point square (y down).
void drawWaveform(QPainter& p, double stroke) {
    // Bars are round-capped strokes 1.3 times the weight-derived width, centred on y = 12 and
    // spaced 3.6 apart, so the six run from x = 3 to x = 21.
    p.setPen(QPen(p.brush().color(), stroke * 1.3, Qt::SolidLine, Qt::RoundCap));
    const double heights[] = {6, 12, 18, 10, 14, 6};
    for (int i = 0; i < 6; ++i) {
        const double x = 3 + i * 3.6;
        p.drawLine(QPointF(x, 12 - heights[i] / 2), QPointF(x, 12 + heights[i] / 2));
    }
}

void drawHand(QPainter& p) {
    p.setPen(Qt::NoPen);
    // Four fingers are drawn, with the outer two starting 2 units lower; the pen is off, so every
    // shape is filled with the tint brush.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(6 + i * 3.3, 3 + (i == 0 || i == 3 ? 2 : 0), 2.6, 11), 1.3, 1.3);
    p.drawRoundedRect(QRectF(6, 10, 13.5, 11), 4, 4);
    QPainterPath thumb;
    thumb.moveTo(6.5, 13);
    thumb.lineTo(2.5, 9.5);
    thumb.lineTo(1.8, 11.5);
    thumb.lineTo(6.5, 18);
    p.drawPath(thumb);
}

void drawKeyboard(QPainter& p, double stroke) {
    const QColor c = p.brush().color();
    p.setPen(QPen(c, stroke));
    // The brush is cleared while stroking the outline so the body stays hollow and the filled keys
    // drawn next stand out.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 5.5, 20, 13), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 5; ++col)
            p.drawRect(QRectF(4.5 + col * 3.2, 8 + row * 3, 1.8, 1.8));
    p.drawRect(QRectF(7, 14.2, 10, 1.8));
}

void drawCursorClick(QPainter& p, double stroke) {
    const QColor c = p.brush().color();
    QPainterPath arrow;
    arrow.moveTo(9, 8);
    arrow.lineTo(20, 13);
    arrow.lineTo(15, 15);
    arrow.lineTo(13, 20.5);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(arrow);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6.5, 2.5), QPointF(6.5, 5));
    p.drawLine(QPointF(2, 7), QPointF(4.5, 7));
    p.drawLine(QPointF(3, 3.5), QPointF(4.6, 5.1));
}

void drawClipboard(QPainter& p, double stroke) {
    const QColor c = p.brush().color();
    p.setPen(QPen(c, stroke));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4.5, 4, 15, 18), 2.5, 2.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(8.5, 2, 7, 4), 1.5, 1.5);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(8, 10 + i * 3.5, 8, 1.5));
}

} // namespace

MainSymbol permissionSymbol(PermissionKind kind) {
    switch (kind) {
    case PermissionKind::microphone:
        return MainSymbol::microphone;
    case PermissionKind::speech:
        return MainSymbol::waveform;
    case PermissionKind::accessibility:
        return MainSymbol::hand;
    case PermissionKind::hotkeys:
        return MainSymbol::keyboard;
    }
    // Reached only for a value outside the enumerators.
    return MainSymbol::microphone;
}

SymbolView::SymbolView(MainSymbol symbol, const QColor& tint, QFont::Weight weight, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , tint_(tint)
    , weight_(weight) {
    // Mouse events pass through to whatever lies beneath the symbol.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (symbol_ == MainSymbol::microphone) {
        ui::drawSymbol(p, ui::Symbol::microphone, box, tint_, weight_);
        return;
    }
    const double side = std::min(box.width(), box.height());
    // Centres the largest square that fits and maps 24 units onto it: a 48×32 view gives side 32,
    // an offset of (8, 0) and a scale of 32/24.
    p.translate(box.center() - QPointF(side / 2, side / 2));
    p.scale(side / 24.0, side / 24.0);
    p.setBrush(tint_);
    // The weight is clamped to 100..900 before scaling: a weight of 400 gives 1.7 × 0.95 ≈ 1.62,
    // and 700 gives 1.7 × 1.25 ≈ 2.13.
    const double stroke = 1.7 * (0.55 + std::clamp(double(weight_), 100.0, 900.0) / 600.0 * 0.6);
    switch (symbol_) {
    case MainSymbol::waveform:
        drawWaveform(p, stroke);
        break;
    case MainSymbol::hand:
        drawHand(p);
        break;
    case MainSymbol::keyboard:
        drawKeyboard(p, stroke);
        break;
    case MainSymbol::cursorClick:
        drawCursorClick(p, stroke);
        break;
    case MainSymbol::clipboard:
        drawClipboard(p, stroke);
        break;
    case MainSymbol::microphone:
        // The microphone returned earlier; it is listed so the switch covers every enumerator.
        break;
    }
}

} // namespace quorvane
