/*
 * Paints the history row's copy button itself: a rounded light fill that brightens while pressed,
 * with the copy symbol centred in the tint colour that the controller sets.
 */
#include "pill/HistoryRowButton.h"

#include "ui/Colors.h"
#include "ui/Icons.h"

#include <QPainter>

namespace quorvane {

HistoryRowButton::HistoryRowButton(QWidget* parent)
    : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setAccessibleName(QStringLiteral("Copy"));
}

void HistoryRowButton::setContentTint(const QColor& tint) {
    // An equal colour returns early, so repeated tint calls cause no repaint.
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
}

void HistoryRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? ui::colors::white(0.12) : ui::colors::white(0.06));
    painter.drawRoundedRect(bounds, 5, 5);
    // The symbol at 11 points, centred.
    QRectF icon(0, 0, 13, 13);
    icon.moveCenter(bounds.center());
    ui::drawSymbol(painter, ui::Symbol::copy, icon, tint_, QFont::Medium);
}

} // namespace quorvane
