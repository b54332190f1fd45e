#pragma once

#include "platform/Geometry.h"

#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

namespace quorvane {

// The pill's body: a press that moves 4 points or more drags the pill; a click
// right of the microphone area is a click on the text.
class PillContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr double dragThreshold = 4;
    static constexpr double micAreaWidth = 44;

    explicit PillContentView(QWidget* parent = nullptr);

    std::function<void()> onTextClick;       // a click (not a drag) right of the microphone area
    std::function<void()> onDragged;         // a drag of the pill has ended
    std::function<void()> onPositionChanged; // the pill moved during a drag

    // Where the current gesture started, in window points (bottom-left origin).
    std::optional<Point> dragStart() const { return dragStart_; }
    bool isDragging() const { return isDragging_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<Point> dragStart_;
    bool isDragging_ = false;
    // The pointer and the window's origin at the press. The window follows the
    // pointer's global movement, which stays right while the window manager is
    // still catching up with earlier moves.
    QPointF pressGlobal_;
    Point originAtPress_;
};

} // namespace quorvane
