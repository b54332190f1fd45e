/*
 * A flat push button that paints itself as a rounded rectangle in its stored colour, drawn lighter
 * while pressed, with white text centred on it. setBackgroundColor repaints only when the colour
 * really changes.
 */
#include "settings/ModelActionButton.h"

#include "ui/Colors.h"
#include "ui/FontStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quorvane {

ModelActionButton::ModelActionButton(QWidget* parent)
    : QPushButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
    setFont(ui::FontStyle::system(11.5, QFont::DemiBold).toFont());
}

void ModelActionButton::setBackgroundColor(const QColor& color) {
    if (color == background_)
        return;
    background_ = color;
    update();
}

void ModelActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = background_;
    if (isDown())
        fill = fill.lighter(125);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setPen(ui::colors::white());
    // Desktop fonts run wider than the layout was drawn for: narrow, then shrink, to fit.
    QFont fitting = font();
    const double available = width() - 6;
    // Narrower stretches are tried first, from 100 down to 82 percent. If the text is still wider
    // than the width minus 6, the loop below drops the point size by 0.25 at a time. For example,
    // 11.5 points takes up to 22 steps before it stops at 6, even if the text still overflows.
    for (int stretch : {100, 94, 88, 82}) {
        fitting.setStretch(stretch);
        if (QFontMetricsF(fitting).horizontalAdvance(text()) <= available)
            break;
    }
    while (QFontMetricsF(fitting).horizontalAdvance(text()) > available && fitting.pointSizeF() > 6)
        fitting.setPointSizeF(fitting.pointSizeF() - 0.25);
    painter.setFont(fitting);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace quorvane
