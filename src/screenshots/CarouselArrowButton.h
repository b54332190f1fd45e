#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace quorvane {

// The round "next page" button at the right end of the picker's carousel. Entering it and
// clicking it both report; its look is plain data.
class CarouselArrowButton : public QWidget {
    Q_OBJECT
public:
    explicit CarouselArrowButton(QWidget* parent = nullptr);

    std::function<void()> onHover; // the pointer entered the button
    std::function<void()> onClick; // pressed and released inside

    QColor backgroundColor() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor background_;
};

} // namespace quorvane
