/*
 * Draws one line of text with its line breaks turned into spaces. It first narrows the font's
 * stretch, then elides at the head or tail to fit the width left after the leading inset. The
 * label ignores the mouse, and each setter repaints only when the value changes.
 */
#include "ui/TextLabel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quorvane::ui {

TextLabel::TextLabel(QWidget* parent)
    : QWidget(parent) {
    // Presses and moves pass through the label to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFont(fontStyle_.toFont());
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

void TextLabel::setFontStyle(const FontStyle& font) {
    if (font == fontStyle_)
        return;
    fontStyle_ = font;
    setFont(font.toFont());
    update();
}

void TextLabel::setTruncation(Truncation truncation) {
    if (truncation == truncation_)
        return;
    truncation_ = truncation;
    update();
}

void TextLabel::setAlignment(Qt::Alignment horizontal) {
    if (horizontal == alignment_)
        return;
    alignment_ = horizontal;
    update();
}

void TextLabel::setLeadingInset(double inset) {
    if (inset == leadingInset_)
        return;
    leadingInset_ = inset;
    update();
}

namespace {

// Line breaks show as spaces on a single line.
QString singleLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

QFont TextLabel::fittingFont() const {
    const QString line = singleLine(text_);
    // The floor at zero means an inset wider than the label measures against no space.
    const double available = std::max(0.0, width() - leadingInset_);
    QFont candidate = font();
    // Stretches of 100, 94 and 88 percent are tried in turn, stopping at the first that fits. When
    // none fits, the 88 percent font is kept and displayedText elides it.
    for (int stretch : {100, 94, 88}) {
        candidate.setStretch(stretch);
        if (QFontMetricsF(candidate).horizontalAdvance(line) <= available)
            break;
    }
    return candidate;
}

QString TextLabel::displayedText() const {
    const double available = std::max(0.0, width() - leadingInset_);
    const QFontMetricsF metrics(fittingFont());
    return metrics.elidedText(singleLine(text_),
                              truncation_ == Truncation::head ? Qt::ElideLeft : Qt::ElideRight,
                              available);
}

void TextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    painter.setFont(fittingFont());
    // The inset is taken off the left edge, the same width displayedText elided to.
    const QRectF area = QRectF(rect()).adjusted(leadingInset_, 0, 0, 0);
    painter.drawText(area, alignment_ | Qt::AlignVCenter, displayedText());
}

} // namespace quorvane::ui
