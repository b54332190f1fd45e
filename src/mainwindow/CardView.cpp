/*
 * Paints a rounded card from colours fixed at construction. A plain card gets a darker fill and a
 * faint white border; an emphasized card gets a lighter fill, an accent border and a diagonal
 * accent wash.
 */
#include "mainwindow/CardView.h"

#include "ui/Colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorvane {

CardView::CardView(bool emphasized, QWidget* parent)
    : QWidget(parent)
    , emphasized_(emphasized)
    , fill_(emphasized ? ui::rgb(0.095, 0.095, 0.112) : ui::rgb(0.075, 0.075, 0.092))
    , border_(emphasized ? ui::colors::accent(0.2) : ui::colors::white(0.075)) {}

void CardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border lands on whole pixels instead of blurring across
    // two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The view is drawn at 0.9 opacity as a whole.
    p.setOpacity(0.9);
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius(), cornerRadius());
    p.fillPath(shape, fill_);
    if (emphasized_) {
        // The wash runs from the accent at the top-left to transparent at the bottom-right,
        // painted over the fill inside the same rounded shape.
        QLinearGradient wash(box.topLeft(), box.bottomRight());
        wash.setColorAt(0, ui::colors::accent(0.13));
        wash.setColorAt(1, Qt::transparent);
        p.fillPath(shape, wash);
    }
    p.setPen(QPen(border_, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

} // namespace quorvane
