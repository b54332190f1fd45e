#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quorvane::ui {

TextLabel::TextLabel(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(fontSpec_.toFont());
}

void TextLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update();
}

void TextLabel::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void TextLabel::setFontSpec(const FontSpec& spec) {
    if (spec == fontSpec_)
        return;
    fontSpec_ = spec;
    setFont(spec.toFont());
    update();
}

void TextLabel::setTruncation(Truncation truncation) {
    if (truncation == truncation_)
        return;
    truncation_ = truncation;
    update();
}

QString TextLabel::displayedText() const {
    // Line breaks show as spaces on a single line.
    QString line = text_;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetricsF metrics(font());
    return metrics.elidedText(line, truncation_ == Truncation::head ? Qt::ElideLeft : Qt::ElideRight,
                              width());
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, displayedText());
}

} // namespace quorvane::ui
