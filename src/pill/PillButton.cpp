/*
 * Stores the look of a round pill button as plain fields and paints it. Each setter repaints only
 * when a value changes. paintEvent draws the filled circle, a border when its width is above zero,
 * and the white symbol. Presses are swallowed; a left release inside the bounds calls onClick, and
 * entering or leaving sets hovered_ and then calls the subclass's hover hook.
 */
#include "pill/PillButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvane {

PillButton::PillButton(double iconInset, QWidget* parent)
    : QWidget(parent)
    , iconInset_(iconInset) {
    setFocusPolicy(Qt::NoFocus);
}

void PillButton::setBackgroundColor(const QColor& color) {
    if (color == background_)
        return;
    background_ = color;
    update();
}

void PillButton::setBorder(double width, const QColor& color) {
    if (width == borderWidth_ && color == borderColor_)
        return;
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void PillButton::setSymbol(ui::Symbol symbol, double size, QFont::Weight weight) {
    if (symbol == symbol_ && size == symbolSize_ && weight == symbolWeight_)
        return;
    symbol_ = symbol;
    symbolSize_ = size;
    symbolWeight_ = weight;
    update();
}

void PillButton::setIconOpacity(double opacity) {
    if (opacity == iconOpacity_)
        return;
    iconOpacity_ = opacity;
    update();
}

void PillButton::setViewAlpha(double alpha) {
    if (alpha == viewAlpha_)
        return;
    viewAlpha_ = alpha;
    update();
}

void PillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(viewAlpha_);
    // A circle for a square button: the radius is half the larger side.
    const QRectF bounds(rect());
    const double radius = std::max(bounds.width(), bounds.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(bounds, radius, radius);
    if (borderWidth_ > 0) {
        // A pen straddles its path, so the stroke is moved in by half its width and the radius
        // shrinks alike. A 2-point border on a 30-point circle strokes at inset 1 with radius 14.
        const double half = borderWidth_ / 2;
        painter.setPen(QPen(borderColor_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius - half,
                                radius - half);
    }
    // The symbol's opacity multiplies with the button's: viewAlpha 0.8 and iconOpacity 0.9 draw
    // the symbol at 0.72.
    painter.setOpacity(viewAlpha_ * iconOpacity_);
    // The symbol box is the bounds less the inset on every side: inset 7 on a 30-point button
    // leaves a 16-point box.
    const QRectF iconBox = bounds.adjusted(iconInset_, iconInset_, -iconInset_, -iconInset_);
    ui::drawSymbol(painter, symbol_, iconBox, Qt::white, symbolWeight_);
}

void PillButton::mousePressEvent(QMouseEvent* event) {
    // Taken here and not passed on: pressing a button never drags the pill. Only the left
    // button clicks; the others do nothing at all.
    event->accept();
}

void PillButton::mouseReleaseEvent(QMouseEvent* event) {
    // Accepted for every mouse button, so no release reaches the pill body.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A press moved out of the button and released outside does not click. A null onClick is
    // skipped.
    if (QRectF(rect()).contains(event->position()) && onClick)
        onClick();
}

void PillButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // hovered_ is set before the hook runs, so the subclass sees the new state.
    hovered_ = true;
    hoverEntered();
}

void PillButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    hoverExited();
}

} // namespace quorvane
