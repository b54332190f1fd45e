/*
 * Draws the panels' symbols as vector paths in a 24-point design square. drawSymbol maps a box
 * onto that square, sets the brush to the requested colour and picks one helper per Symbol. Each
 * helper reads the colour back from the painter's brush, so the brush must be set before a helper
 * runs. Pen widths are in design points and scale with the symbol.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quorvane::ui {

namespace {

// Every symbol is designed in a 24-point square (y down) and then scaled.
constexpr double kDesign = 24.0;

// The factor is 0.55 plus w/600 times 0.6. A weight value of 400 gives 1.7 × 0.95 = 1.615, and 500
// gives 1.785. Values outside 100..900 are held at the ends.
double strokeFor(QFont::Weight weight) {
    // Regular strokes are 1.7 design points; heavier weights thicken them.
    const double w = std::clamp(double(weight), 100.0, 900.0);
    return 1.7 * (0.55 + w / 600.0 * 0.6);
}

void drawMicrophone(QPainter& p, double stroke) {
    const MicrophoneShape shape = microphoneShape(stroke);
    // The body is filled with no pen, then the lines are stroked in the brush's colour. The brush
    // is cleared after its colour is read, so the open arc is not filled.
    p.setPen(Qt::NoPen);
    p.drawPath(shape.body);
    p.setPen(QPen(p.brush().color(), shape.lineWidth, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape.lines);
}

void drawStop(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 3.2, 3.2);
}

void drawClockArrow(QPainter& p, double stroke) {
    const QColor c = p.brush().color();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(13, 12);
    const double r = 8.5;
    // Circular arrow: from the left side round through the top, bottom and back.
    QPainterPath arc;
    // Qt measures arc angles counter-clockwise from three o'clock. The negative sweep runs 300
    // degrees clockwise from 200, which leaves a 60-degree gap.
    arc.arcMoveTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 200);
    arc.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 200, -300);
    p.drawPath(arc);
    // Arrow head at the start of the arc, pointing down the circle.
    const double a = 200 * M_PI / 180;
    // This is the cosine/minus-sine formula Qt uses for points on an arc, so the tip lands on the
    // arc's start.
    const QPointF tip(centre.x() + r * std::cos(a), centre.y() - r * std::sin(a));
    QPainterPath head;
    head.moveTo(tip + QPointF(-3.2, -2.6));
    head.lineTo(tip + QPointF(0.2, 1.2));
    head.lineTo(tip + QPointF(3.0, -2.4));
    p.drawPath(head);
    // Hands.
    p.drawLine(centre, centre + QPointF(0, -4.8));
    p.drawLine(centre, centre + QPointF(3.2, 2.2));
}

void drawPhoto(QPainter& p, double stroke) {
    const QColor c = p.brush().color();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QRectF front(2.5, 9, 15, 11.5);
    // The tilted rectangle behind, hidden where the photo covers it.
    p.save();
    QPainterPath behind;
    // The clip is the whole square minus the front photo grown by 1.2 points, so the tilted
    // outline stops short of the front with a gap. Restore drops both the clip and the rotation.
    behind.addRect(QRectF(0, 0, kDesign, kDesign));
    QPainterPath cover;
    cover.addRoundedRect(front.adjusted(-1.2, -1.2, 1.2, 1.2), 2.5, 2.5);
    p.setClipPath(behind.subtracted(cover), Qt::IntersectClip);
    p.translate(13.5, 10);
    p.rotate(-12);
    p.drawRoundedRect(QRectF(-7.5, -6, 15, 11), 2, 2);
    p.restore();
    // The photo in front, with a sun and a hill.
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    QPainterPath frame;
    frame.addRoundedRect(front, 2, 2);
    QPainterPath inner;
    inner.addRoundedRect(front.adjusted(stroke, stroke, -stroke, -stroke), 1.2, 1.2);
    // The outline is filled as a ring, the frame minus an inset of one stroke, so its full width
    // stays inside the rectangle.
    p.drawPath(frame.subtracted(inner));
    p.drawEllipse(QPointF(7, 12.8), 1.4, 1.4);
    QPainterPath hill;
    hill.moveTo(front.left() + stroke, front.bottom() - stroke);
    hill.lineTo(8.5, 15.5);
    hill.lineTo(11, 17.5);
    hill.lineTo(13.5, 14.5);
    hill.lineTo(front.right() - stroke, 18.5);
    hill.lineTo(front.right() - stroke, front.bottom() - stroke);
    hill.closeSubpath();
    p.drawPath(hill);
}

void drawGear(QPainter& p) {
    const QPointF c(12, 12);
    const int teeth = 8;
    const double outer = 10.2, inner = 7.6, hole = 3.2;
    QPainterPath gear;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer radius, two on the inner one.
        const double angle = (i - 0.5) * 2 * M_PI / (teeth * 4);
        const double radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF pt(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0)
            gear.moveTo(pt);
        else
            gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath body;
    body.addEllipse(c, 8.4, 8.4);
    QPainterPath centreHole;
    centreHole.addEllipse(c, hole, hole);
    p.setPen(Qt::NoPen);
    // The 8.4 disc is wider than the 7.6 inner radius, so the valleys are raised to 8.4 before the
    // hole is cut.
    p.drawPath(gear.united(body).subtracted(centreHole));
}

void drawCopy(QPainter& p, double stroke) {
    const QColor c = p.brush().color();
    p.setPen(QPen(c, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath back;
    // An open path draws the back sheet's left, top and right edges. Its ends at (6,16) and (15,6)
    // stop short of the front sheet, which starts at x 8.5 and y 8.
    back.moveTo(6, 16);
    back.lineTo(5, 16);
    back.arcTo(QRectF(3, 12, 4, 4), 270, -90);
    back.lineTo(3, 5);
    back.arcTo(QRectF(3, 3, 4, 4), 180, -90);
    back.lineTo(13, 3);
    back.arcTo(QRectF(11, 3, 4, 4), 90, -90);
    back.lineTo(15, 6);
    p.drawPath(back);
    p.drawRoundedRect(QRectF(8.5, 8, 12, 13), 2, 2);
}

} // namespace

double symbolStroke(QFont::Weight weight) {
    return strokeFor(weight);
}

MicrophoneShape microphoneShape(double stroke) {
    MicrophoneShape shape;
    shape.body.addRoundedRect(QRectF(8.5, 2, 7, 12.5), 3.5, 3.5);
    // The cup under the capsule, the stand, the foot.
    shape.lines.moveTo(5.5, 10.5);
    shape.lines.arcTo(QRectF(5.5, 4, 13, 13.5), 180, 180);
    shape.lines.moveTo(12, 17.5);
    shape.lines.lineTo(12, 21);
    shape.lines.moveTo(8.5, 21.5);
    shape.lines.lineTo(15.5, 21.5);
    shape.lineWidth = stroke * 1.1;
    return shape;
}

void drawSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color,
                QFont::Weight weight) {
    // The symbol is drawn in the largest centred square. A 40×30 box gives side 30, scale 1.25 and
    // an offset of 5 from the box's left edge. A box with no area draws nothing.
    const double side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kDesign, side / kDesign);
    painter.setBrush(color);
    const double stroke = strokeFor(weight);
    switch (symbol) {
    case Symbol::microphone:
        drawMicrophone(painter, stroke);
        break;
    case Symbol::stop:
        drawStop(painter);
        break;
    case Symbol::clockArrow:
        drawClockArrow(painter, stroke);
        break;
    case Symbol::photo:
        drawPhoto(painter, stroke);
        break;
    case Symbol::gear:
        drawGear(painter);
        break;
    case Symbol::copy:
        drawCopy(painter, stroke);
        break;
    }
    painter.restore();
}

} // namespace quorvane::ui
