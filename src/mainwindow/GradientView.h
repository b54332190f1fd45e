#pragma once

#include <QColor>
#include <QGradientStops>
#include <QPointF>
#include <QWidget>

namespace quorvane {

// A linear gradient over the whole view, with its end points in unit coordinates measured
// from the bottom-left (y up), optionally inside a rounded shape.
class GradientView : public QWidget {
    Q_OBJECT
public:
    GradientView(QGradientStops stops, QPointF start, QPointF end, double cornerRadius = 0,
                 QWidget* parent = nullptr);

    const QGradientStops& stops() const { return stops_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QGradientStops stops_;
    QPointF start_, end_;
    double radius_;
};

} // namespace quorvane
