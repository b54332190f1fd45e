#pragma once

#include "platform/Geometry.h"

#include <QWidget>

namespace quorvane::ui {

// A frameless panel that floats above other windows and never takes focus from
// the application the user is typing in. Its frame is kept in the program's
// space; the Qt geometry follows it.
class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit FloatingPanel(const Rect& frame, QWidget* parent = nullptr);

    Rect frame() const { return frame_; }
    // Moves and resizes the window; the frame reads back exactly as given.
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    // Keeps the bottom-left corner, as a panel growing upwards does.
    void setContentSize(double width, double height);

    double alpha() const { return alpha_; }
    // Window opacity 0..1.
    void setAlpha(double alpha);

    // Shows the panel above others without activating it; raises it if shown.
    void orderFront();
    // Hides the panel.
    void orderOut();

    // The view that always fills the panel (optional).
    QWidget* contentView() const { return contentView_; }
    void setContentView(QWidget* view);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    Rect frame_;
    double alpha_ = 1.0;
    QWidget* contentView_ = nullptr;
    bool mayCorrectPosition_ = true;
};

} // namespace quorvane::ui
