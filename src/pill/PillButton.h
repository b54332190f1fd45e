#pragma once

#include "ui/Icons.h"

#include <QColor>
#include <QWidget>
#include <functional>

namespace quorvane {

// The pattern the pill's round buttons share: a tinted circle with a symbol,
// a click reported on release inside the button, and a hover look. A press
// never reaches the pill body, so it never starts a drag. The look is plain
// data; subclasses decide it.
class PillButton : public QWidget {
    Q_OBJECT
public:
    std::function<void()> onClick;

    QColor backgroundColor() const { return background_; }
    // Paints the circle; stays until the class re-applies its look.
    void setBackgroundColor(const QColor& color);
    double borderWidth() const { return borderWidth_; }
    QColor borderColor() const { return borderColor_; }
    ui::Symbol symbol() const { return symbol_; }
    QFont::Weight symbolWeight() const { return symbolWeight_; }
    double symbolSize() const { return symbolSize_; }
    double iconOpacity() const { return iconOpacity_; }
    double iconInset() const { return iconInset_; }
    // Opacity of the whole button.
    double viewAlpha() const { return viewAlpha_; }
    bool isHovered() const { return hovered_; }

protected:
    PillButton(double iconInset, QWidget* parent);

    void setBorder(double width, const QColor& color);
    void setSymbol(ui::Symbol symbol, double size, QFont::Weight weight);
    void setIconOpacity(double opacity);
    void setViewAlpha(double alpha);

    virtual void hoverEntered() = 0;
    virtual void hoverExited() = 0;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor background_ = Qt::transparent;
    double borderWidth_ = 0;
    QColor borderColor_ = Qt::transparent;
    ui::Symbol symbol_ = ui::Symbol::microphone;
    double symbolSize_ = 11;
    QFont::Weight symbolWeight_ = QFont::Medium;
    double iconOpacity_ = 1;
    double iconInset_;
    double viewAlpha_ = 1;
    bool hovered_ = false;
};

} // namespace quorvane
