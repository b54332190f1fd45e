/*
 * Paints a key cap: a translucent rounded box with a 1-pixel light border and its text centred in
 * the system's fixed-width font, at the size and weight that fontStyle() gives.
 */
#include "mainwindow/KeyCapView.h"

#include "ui/Colors.h"

#include <QFontDatabase>
#include <QPainter>

namespace quorvane {

KeyCapView::KeyCapView(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text) {
    // Decorative only: mouse events go to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyCapView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ui::colors::white(0.12), 1));
    p.setBrush(ui::colors::white(0.075));
    p.drawRoundedRect(box, 8, 8);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only size and weight are taken from fontStyle(); the family stays the system's monospaced
    // font.
    mono.setPointSizeF(fontStyle().toFont().pointSizeF());
    mono.setWeight(fontStyle().weight);
    p.setFont(mono);
    p.setPen(ui::colors::white(0.86));
    // The text line sits 7 points above the bottom, 16 high.
    p.drawText(QRectF(0, height() - 7 - 16, width(), 16), Qt::AlignCenter, text_);
}

} // namespace quorvane
