/*
 * Reports the screens and the mouse position in the program's coordinate space. Each Qt rectangle
 * or point is converted through a CoordinateSpace built from the primary screen. The primary
 * screen always comes first, followed by the others in Qt's order. With no primary screen the list
 * is empty and mainScreen has no value.
 */
#include "platform/linux/QtScreens.h"

#include "ui/CoordinateSpace.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace quorvane {

namespace {

ScreenInfo infoFor(const QScreen* screen, const ui::CoordinateSpace& space) {
    return {space.fromQt(QRectF(screen->geometry())),
            space.fromQt(QRectF(screen->availableGeometry()))};
}

} // namespace

std::vector<ScreenInfo> QtScreens::screens() const {
    std::vector<ScreenInfo> list;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return list;
    // One space serves every screen, so all rectangles are measured from the same origin.
    const auto space = ui::CoordinateSpace::ofPrimaryScreen();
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
    return infoFor(primary, ui::CoordinateSpace::ofPrimaryScreen());
}

Point QtScreens::mouseLocation() const {
    return ui::CoordinateSpace::ofPrimaryScreen().fromQt(QPointF(QCursor::pos()));
}

} // namespace quorvane
