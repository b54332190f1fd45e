/*
 * Paints a rounded fill, an optional border, a focus ring and a centred title from the button's
 * Look, and lets Return or Enter click it.
 */
#include "ui/MainButton.h"

#include "ui/Colors.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

namespace quorvane {

MainButton::MainButton(const QString& title, const Look& look, QWidget* parent)
    : QAbstractButton(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLook(look);
}

void MainButton::setLook(const Look& look) {
    look_ = look;
    setFont(look.font.toFont());
    update();
}

void MainButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.75);
    // Insetting by half a pixel puts the 1-pixel border on pixel centres inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(look_.border.alpha() > 0 ? QPen(look_.border, 1) : QPen(Qt::NoPen));
    QColor fill = look_.fill;
    if (isDown())
        fill = fill.lighter(130);
    p.setBrush(fill);
    p.drawRoundedRect(box, look_.cornerRadius, look_.cornerRadius);
    if (hasFocus()) {
        // The keyboard's place: a ring inside the edge.
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // The ring's corners are tightened by one point, with a floor of zero for square buttons.
        const double radius = std::max(0.0, look_.cornerRadius - 1);
        p.setPen(QPen(ui::colors::accentLight(0.95), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(ring, radius, radius);
    }
    p.setPen(look_.tint);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace quorvane

namespace quorvane {

void MainButton::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Repeats from a held key go to the base class instead of clicking again. Every other key,
    // Space included, keeps the base handling.
    if (activatesOnReturn_ && isReturn && isEnabled() && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace quorvane
