#pragma once

#include <QColor>
#include <QString>

class QObject;
class QWidget;

namespace quorvane {
class Screens;
}

namespace quorvane::ui {

// One of the program's ordinary windows (they take the focus, unlike the floating panels):
// titled "Quorvane", of a fixed size in points, filled with `background`, centred on the main
// screen's visible area (at the origin without a screen), not yet shown. `eventFilter`, when
// given, watches the window's events. The caller owns the window.
QWidget* makeAppWindow(const QString& objectName, double width, double height,
                       const QColor& background, const Screens& screens,
                       QObject* eventFilter = nullptr);

} // namespace quorvane::ui
