#pragma once

#include <QPoint>
#include <QString>
#include <gtest/gtest.h>

class QWidget;

namespace quorvane::test {

// The pointer of a user: a control is reached where it shows in its window, through the
// window's own hit test, never by calling the control. The window must be shown.

// The control's centre in its window's coordinates.
QPoint centreInWindow(const QWidget* control);
// Whether the window's hit test at the control's centre lands on the control or inside it;
// the failure names the widget it lands on instead.
testing::AssertionResult reachesByPointer(const QWidget* control);
// A left press at the control's centre, sent to its window (which picks the receiver), and the
// release; fails, sending nothing, when the hit test does not reach the control.
testing::AssertionResult clickAsUser(QWidget* control);
// The same at `inControl`, a point of the control (a scroller's groove, a check mark).
testing::AssertionResult clickAsUserAt(QWidget* control, QPoint inControl);
// The pointer arriving over the control's centre (the window sends it the enter event).
testing::AssertionResult moveAsUser(QWidget* control);
// The two halves of a click, for what happens between them. The release goes to the same place
// in the same window, whatever now lies there.
testing::AssertionResult pressAsUser(QWidget* control);
void releaseAt(QWidget* window, QPoint inWindow);
// One notch of the wheel (a positive `notches` turns away from the user, scrolling up) at the
// centre of `over`, sent to its window.
testing::AssertionResult wheelAsUser(QWidget* over, int notches);
// What a widget is, for messages: class, object name and text when it has one.
QString describeWidget(const QWidget* widget);

} // namespace quorvane::test
