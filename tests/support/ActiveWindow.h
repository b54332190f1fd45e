#pragma once

#include <QString>
#include <QStringList>

namespace quorvane::test {

// What xdotool prints for the arguments, without the last line break; empty when it fails.
QString xdotoolOutput(const QStringList& arguments);

// The window the desktop has made active (xdotool getactivewindow) as a decimal id; empty
// when there is none.
QString activeWindow();

// True when the active window is the program's main window (its only 760 x 650 window),
// which the program shows with the focus when it starts.
bool mainWindowActive();

// Activates `window` and waits until it holds the focus for half a second: the program's
// main window, shown with the focus at a start, may take it back once more while the window
// manager settles it, and the desktop reports no moment after which it no longer will.
// False when the window did not keep the focus within 15 s.
bool keepFocusOn(quint64 window);

} // namespace quorvane::test
