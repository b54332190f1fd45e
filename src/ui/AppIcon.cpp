/*
 * Draws the icon from one set of constants in a 128-unit design square. It is either painted with
 * QPainter, scaled to the wanted side, or written out as SVG text. Both paths take the tile, its
 * gradient and the microphone from the same helpers, so the raster and vector icons match.
 */
#include "ui/AppIcon.h"

#include "ui/Colors.h"
#include "ui/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane::ui {
namespace {

// The icon is designed in a 128-unit square.
constexpr double kSide = 128;
const QRectF kTile(8, 8, 112, 112);
constexpr double kTileRadius = 26;
// The microphone's 24-point design square, placed in the middle of the tile.
const QRectF kSymbolBox(28, 28, 72, 72);

QColor gradientStart() {
    return colors::accent();
}
QColor gradientEnd() {
    return rgb(0.655, 0.545, 0.98);
}

// The microphone in icon units.
MicrophoneShape symbolShape() {
    // Maps the 24-unit microphone design into the 72-unit box: a factor of 3, then an offset of 28
    // on both axes.
    QTransform t;
    t.translate(kSymbolBox.x(), kSymbolBox.y());
    t.scale(kSymbolBox.width() / 24, kSymbolBox.height() / 24);
    MicrophoneShape shape =
        microphoneShape(symbolStroke(QFont::Bold)); // bold: it stays visible at 16 px
    shape.body = t.map(shape.body);
    shape.lines = t.map(shape.lines);
    shape.lineWidth *= kSymbolBox.width() / 24;
    return shape;
}

// Writes at most three decimals and trims trailing zeros and a bare point. 112 gives "112.000",
// then "112"; 26.5 gives "26.5"; a tiny negative such as -0.0001 rounds to "-0" and is written
// "0".
QByteArray number(double v) {
    QByteArray s = QByteArray::number(v, 'f', 3);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s == "-0" ? QByteArray("0") : s;
}

// SVG path data of `path`: moves, lines and cubic curves, as QPainterPath keeps them.
QByteArray pathData(const QPainterPath& path) {
    QByteArray d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += "M" + number(e.x) + ' ' + number(e.y);
            break;
        case QPainterPath::LineToElement:
            d += "L" + number(e.x) + ' ' + number(e.y);
            break;
        // A curve is one CurveToElement holding the first control point, followed by two
        // CurveToDataElements for the second control point and the end point, so together they
        // write "C x1 y1 x2 y2 x y".
        case QPainterPath::CurveToElement:
            d += "C" + number(e.x) + ' ' + number(e.y);
            break;
        case QPainterPath::CurveToDataElement:
            d += ' ' + number(e.x) + ' ' + number(e.y);
            break;
        }
    }
    return d;
}

} // namespace

void drawAppIcon(QPainter& painter, double side) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling maps the 128-unit design onto side; save and restore keep the scale and antialiasing
    // out of the caller's painter.
    painter.scale(side / kSide, side / kSide);
    QLinearGradient gradient(kTile.bottomLeft(), kTile.topRight());
    gradient.setColorAt(0, gradientStart());
    gradient.setColorAt(1, gradientEnd());
    QPainterPath tile;
    tile.addRoundedRect(kTile, kTileRadius, kTileRadius);
    painter.fillPath(tile, gradient);
    const MicrophoneShape symbol = symbolShape();
    painter.fillPath(symbol.body, Qt::white);
    painter.strokePath(symbol.lines,
                       QPen(Qt::white, symbol.lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.restore();
}

QImage renderAppIcon(int side) {
    if (side < 1)
        return {};
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so the corners outside the rounded tile stay clear.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawAppIcon(painter, side);
    return image;
}

QByteArray appIconSvg() {
    const MicrophoneShape symbol = symbolShape();
    QByteArray svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kSide) + "\" height=\"" +
           number(kSide) + "\" viewBox=\"0 0 " + number(kSide) + ' ' + number(kSide) + "\">\n";
    // userSpaceOnUse with the tile's bottom-left and top-right corners gives the same diagonal as
    // the QLinearGradient in drawAppIcon.
    svg += "<defs><linearGradient id=\"tile\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
           number(kTile.left()) + "\" y1=\"" + number(kTile.bottom()) + "\" x2=\"" +
           number(kTile.right()) + "\" y2=\"" + number(kTile.top()) + "\">";
    // QColor::name() writes #rrggbb without alpha; both gradient colours are opaque.
    svg += "<stop offset=\"0\" stop-color=\"" + gradientStart().name().toLatin1() + "\"/>";
    svg += "<stop offset=\"1\" stop-color=\"" + gradientEnd().name().toLatin1() + "\"/>";
    svg += "</linearGradient></defs>\n";
    // SVG takes ry equal to rx when ry is missing, matching the equal radii given to
    // addRoundedRect.
    svg += "<rect x=\"" + number(kTile.x()) + "\" y=\"" + number(kTile.y()) + "\" width=\"" +
           number(kTile.width()) + "\" height=\"" + number(kTile.height()) + "\" rx=\"" +
           number(kTileRadius) + "\" fill=\"url(#tile)\"/>\n";
    svg += "<path fill=\"#ffffff\" d=\"" + pathData(symbol.body) + "\"/>\n";
    svg += "<path fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" + number(symbol.lineWidth) +
           "\" stroke-linecap=\"round\" d=\"" + pathData(symbol.lines) + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace quorvane::ui
