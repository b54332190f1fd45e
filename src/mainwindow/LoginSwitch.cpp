/*
 * Draws a checkable button as a pill-shaped track, accent-coloured when checked. Its round knob
 * sits at the left when off and at the right when on.
 */
#include "mainwindow/LoginSwitch.h"

#include "ui/Colors.h"

#include <QPainter>

namespace quorvane {

LoginSwitch::LoginSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void LoginSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Track height is capped at 22. For example, a 24-high widget gets a 22-high track with 1
    // pixel above and below it, and an 18-pixel knob inset 2 from the track's end.
    const double h = std::min<double>(height(), 22);
    const QRectF track(1, (height() - h) / 2, width() - 2, h);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? ui::colors::accent() : ui::colors::white(0.16));
    p.drawRoundedRect(track, h / 2, h / 2);
    const double knob = h - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(ui::colors::white(0.95));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

} // namespace quorvane
