#pragma once

#include "ui/FontSpec.h"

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
    FontSpec fontSpec() const { return fontSpec_; }
    void setFontSpec(const FontSpec& spec);
    Truncation truncation() const { return truncation_; }
    void setTruncation(Truncation truncation);
    // What fits in the label's width right now.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_ = Qt::white;
    FontSpec fontSpec_;
    Truncation truncation_ = Truncation::tail;
};

} // namespace quorvane::ui
