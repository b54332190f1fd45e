/*
 * Fills its rounded rectangle with a linear gradient. The end points are stored in unit
 * coordinates with y pointing up and are converted to widget pixels at each paint, so the gradient
 * follows any resize.
 */
#include "mainwindow/GradientView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorvane {

GradientView::GradientView(QGradientStops stops, QPointF start, QPointF end, double cornerRadius,
                           QWidget* parent)
    : QWidget(parent)
    , stops_(std::move(stops))
    , start_(start)
    , end_(end)
    , radius_(cornerRadius) {
    // Purely decorative: clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GradientView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // Flips y: in a view w wide, the unit point (0.15, 1) maps to (0.15·w, 0), which is the top
    // edge.
    auto toQt = [&](QPointF unit) { return QPointF(unit.x() * w, (1 - unit.y()) * h); };
    QLinearGradient gradient(toQt(start_), toQt(end_));
    gradient.setStops(stops_);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(shape, gradient);
}

} // namespace quorvane
