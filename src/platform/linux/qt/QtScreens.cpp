/*
 * Reports screens and the cursor position in the program's coordinate space. A CoordinateSpace
 * built from the primary screen's geometry converts every rectangle and point, so all results are
 * relative to that one screen.
 */
#include "platform/linux/qt/QtScreens.h"

#include "platform/CoordinateSpace.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quorvane {

namespace {

// With no primary screen, the space is built from an empty QRect.
CoordinateSpace spaceOf(const QScreen* primary) {
    return CoordinateSpace(primary ? primary->geometry() : QRect());
}

ScreenInfo infoFor(const QScreen* screen, const CoordinateSpace& space) {
    return {space.fromQt(QRectF(screen->geometry())),
            space.fromQt(QRectF(screen->availableGeometry()))};
}

} // namespace

std::vector<ScreenInfo> QtScreens::screens() const {
    std::vector<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return list;
    const CoordinateSpace space = spaceOf(primary);
    // The primary screen goes first, so index 0 is the main screen; the others follow in Qt's
    // order.
    list.push_back(infoFor(primary, space));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            list.push_back(infoFor(screen, space));
    return list;
}

std::optional<ScreenInfo> QtScreens::mainScreen() const {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return std::nullopt;
    return infoFor(primary, spaceOf(primary));
}

Point QtScreens::mouseLocation() const {
    return spaceOf(QGuiApplication::primaryScreen()).fromQt(QPointF(QCursor::pos()));
}

} // namespace quorvane
