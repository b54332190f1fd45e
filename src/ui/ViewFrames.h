#pragma once

#include "platform/CoordinateSpace.h"

class QWidget;

namespace quorvane::ui {

// The conversion for the application's primary screen; a 0-high space at the origin
// when there is none.
CoordinateSpace primaryScreenSpace();

// Places a child view at `frame` (program space, measured from its parent's
// bottom-left) and remembers that frame exactly; see viewFrame().
void placeView(QWidget* view, const Rect& frame);
// The frame last given to placeView(), or the view's geometry converted back.
Rect viewFrame(const QWidget* view);

} // namespace quorvane::ui
