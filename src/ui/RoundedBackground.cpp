#include "ui/RoundedBackground.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane::ui {

RoundedBackground::RoundedBackground(QWidget* parent)
    : QWidget(parent) {
    // Not transparent for the mouse: Qt would then skip the whole subtree when it decides where
    // a press lands, and the controls placed on this background could not be clicked. Presses
    // on the background itself are not taken here and go on to the parent, as for any widget.
}

void RoundedBackground::setFillColor(const QColor& color) {
    if (color == fill_)
        return;
    fill_ = color;
    update();
}

void RoundedBackground::setBorderColor(const QColor& color) {
    if (color == border_)
        return;
    border_ = color;
    update();
}

void RoundedBackground::setBorderWidth(double width) {
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    update();
}

void RoundedBackground::setCornerRadius(double radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    update();
}

void RoundedBackground::setViewAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_)
        return;
    alpha_ = alpha;
    update();
}

void RoundedBackground::paintEvent(QPaintEvent*) {
    if (alpha_ <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    const QRectF bounds = QRectF(rect());
    const double r = std::min(radius_, std::min(bounds.width(), bounds.height()) / 2);
    QPainterPath shape;
    shape.addRoundedRect(bounds, r, r);
    painter.fillPath(shape, fill_);
    if (borderWidth_ > 0 && border_.alpha() > 0) {
        // The border lies inside the bounds, as a layer border does.
        const double half = borderWidth_ / 2;
        const QRectF inner = bounds.adjusted(half, half, -half, -half);
        painter.setPen(QPen(border_, borderWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, std::max(0.0, r - half), std::max(0.0, r - half));
    }
}

} // namespace quorvane::ui
