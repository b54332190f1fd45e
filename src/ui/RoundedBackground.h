#pragma once

#include <QColor>
#include <QWidget>

namespace quorvane::ui {

// A filled rounded rectangle with a border: the background of a floating panel,
// a dot, or a bar. Colours, border and radius are plain data. Controls placed on it take the
// pointer as usual; presses, moves and wheel turns on the background itself go to its parent.
class RoundedBackground : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBackground(QWidget* parent = nullptr);

    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& color);
    QColor borderColor() const { return border_; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width);
    double cornerRadius() const { return radius_; }
    void setCornerRadius(double radius);
    // Opacity of the whole view, 0..1 (what a layer-backed view's alpha is).
    double viewAlpha() const { return alpha_; }
    void setViewAlpha(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::transparent;
    QColor border_ = Qt::transparent;
    double borderWidth_ = 0;
    double radius_ = 0;
    double alpha_ = 1;
};

} // namespace quorvane::ui
