/*
 * Draws a round button with a chevron and reports hover and click through optional callbacks.
 * Entering raises the accent background from 0.22 to 0.42 and calls onHover, and leaving restores
 * it. A click counts only when the left button is released inside the bounds.
 */
#include "screenshots/CarouselArrowButton.h"

#include "ui/Colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorvane {

CarouselArrowButton::CarouselArrowButton(QWidget* parent)
    : QWidget(parent)
    , background_(ui::colors::accent(0.22)) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Next 3 screenshots"));
}

void CarouselArrowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    // A radius of half the larger side gives a pill shape, or a circle when the button is square;
    // for example, 40 by 28 asks for radius 20.
    const double radius = std::max(width(), height()) / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    // The chevron in the bounds inset by 8 across and 7 down, bold at 11 points.
    const QRectF icon = QRectF(rect()).adjusted(8, 7, -8, -7);
    // The height is capped at 11 and the width is 0.55 of it; for example, a button 28 tall leaves
    // a 14-tall inset, so the chevron is 11 by 6.05.
    const double h = std::min(icon.height(), 11.0);
    const double w = h * 0.55;
    const QPointF c = icon.center();
    QPainterPath chevron;
    chevron.moveTo(c.x() - w / 2, c.y() - h / 2);
    chevron.lineTo(c.x() + w / 2, c.y());
    chevron.lineTo(c.x() - w / 2, c.y() + h / 2);
    QPen pen(ui::colors::white(0.95), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

void CarouselArrowButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    background_ = ui::colors::accent(0.42);
    update();
    if (onHover)
        onHover();
}

void CarouselArrowButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    background_ = ui::colors::accent(0.22);
    update();
}

void CarouselArrowButton::mousePressEvent(QMouseEvent* event) {
    // Accepting the press makes this widget the one that receives the matching release.
    event->accept();
}

void CarouselArrowButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && QRectF(rect()).contains(event->position()) && onClick)
        onClick();
}

} // namespace quorvane
