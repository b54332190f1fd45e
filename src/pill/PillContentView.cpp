/*
 * Turns left-button gestures on the pill body into moves of its floating panel or into a text
 * click. A press records the pointer's global position and the panel's origin. Once the pointer
 * has travelled dragThreshold, moves set the panel origin to that origin plus the total travel.
 * The release reports the end of a drag, or, without one, a click right of micAreaWidth.
 */
#include "pill/PillContentView.h"

#include "ui/FloatingPanel.h"
#include "ui/ViewFrames.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

namespace quorvane {

PillContentView::PillContentView(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void PillContentView::mousePressEvent(QMouseEvent* event) {
    // Only the left button clicks and drags; the others are taken and do nothing.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QWidget* win = window();
    // Stored in window points with a bottom-left origin. Being set also marks a gesture under way
    // for the move and release handlers.
    dragStart_ = CoordinateSpace::childPointFromQt(mapTo(win, event->position()), win->height());
    isDragging_ = false;
    pressGlobal_ = event->globalPosition();
    // Without a FloatingPanel window the origin keeps its old value; moves are ignored then
    // anyway.
    if (auto* panel = qobject_cast<ui::FloatingPanel*>(window()))
        originAtPress_ = {panel->frame().x, panel->frame().y};
}

void PillContentView::mouseMoveEvent(QMouseEvent* event) {
    auto* panel = qobject_cast<ui::FloatingPanel*>(window());
    if (!dragStart_ || !panel || !(event->buttons() & Qt::LeftButton))
        return;
    // Measured from the press, not from the last move, so small steps never add up to drift.
    const Point delta = CoordinateSpace::deltaFromQt(event->globalPosition() - pressGlobal_);
    if (!isDragging_) {
        // Under 4 points of total travel nothing moves, so a press that wanders 3 points is still
        // a click. Once past the threshold, the drag goes on even if the pointer comes back.
        if (std::hypot(delta.x, delta.y) < dragThreshold)
            return;
        isDragging_ = true;
    }
    panel->setFrameOrigin({originAtPress_.x + delta.x, originAtPress_.y + delta.y});
    if (onPositionChanged)
        onPositionChanged();
}

void PillContentView::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no recorded left press is ignored.
    if (event->button() != Qt::LeftButton || !dragStart_)
        return;
    const bool wasDragging = isDragging_;
    dragStart_.reset();
    isDragging_ = false;
    if (wasDragging) {
        if (onDragged)
            onDragged();
    } else if (event->position().x() > micAreaWidth) {
        if (onTextClick)
            onTextClick();
    }
}

void PillContentView::keyPressEvent(QKeyEvent* event) {
    // Unhandled here: Qt hands it on to the panel, which tests for the hotkey.
    event->ignore();
}

} // namespace quorvane
