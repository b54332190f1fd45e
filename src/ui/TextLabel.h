#pragma once

#include "ui/FontStyle.h"

#include <QColor>
#include <QWidget>

namespace quorvane::ui {

// A one-line, read-only text that cuts itself short with an ellipsis at the head
// or at the tail. Its text, colour, font and cut are plain data.
class TextLabel : public QWidget {
    Q_OBJECT
public:
    enum class Truncation { head, tail };

    explicit TextLabel(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    FontStyle fontStyle() const { return fontStyle_; }
    void setFontStyle(const FontStyle& font);
    // Left (the default), centred or right within the label's width.
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment horizontal);
    Truncation truncation() const { return truncation_; }
    void setTruncation(Truncation truncation);
    // Empty space before the text inside the label (for something drawn over its start).
    double leadingInset() const { return leadingInset_; }
    void setLeadingInset(double inset);
    // What fits in the label's width right now.
    QString displayedText() const;
    // The font the text is drawn with: the label's font, narrowed a little when
    // the text would not fit otherwise (desktop fonts are often wider than the
    // layout was drawn for).
    QFont fittingFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_ = Qt::white;
    FontStyle fontStyle_;
    Truncation truncation_ = Truncation::tail;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    double leadingInset_ = 0;
};

} // namespace quorvane::ui
