/*
 * Paints a text button from a Look that holds the fill, an optional border, the corner radius, the
 * font and the text colour. setLook stores the Look, applies its font and schedules a repaint, so
 * a button can change its style after it is created.
 */
#include "mainwindow/MainButton.h"

#include <QPainter>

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
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A border colour with zero alpha means no outline is stroked at all.
    p.setPen(look_.border.alpha() > 0 ? QPen(look_.border, 1) : QPen(Qt::NoPen));
    QColor fill = look_.fill;
    // While pressed, the fill is drawn 30% lighter as feedback; the stored Look is not changed.
    if (isDown())
        fill = fill.lighter(130);
    p.setBrush(fill);
    p.drawRoundedRect(box, look_.cornerRadius, look_.cornerRadius);
    p.setPen(look_.tint);
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

} // namespace quorvane
