#pragma once

#include <QByteArray>
#include <QImage>

class QPainter;

namespace quorvane::ui {

// The program's icon: the pill's microphone in white on a rounded tile of the accent
// gradient. One geometry, drawn either way below.

// Paints the icon into the square (0, 0, side, side) of `painter`.
void drawAppIcon(QPainter& painter, double side);

// The icon at side x side pixels, transparent around the tile; a null image for side < 1.
QImage renderAppIcon(int side);

// The same icon as a scalable SVG document (UTF-8).
QByteArray appIconSvg();

} // namespace quorvane::ui
