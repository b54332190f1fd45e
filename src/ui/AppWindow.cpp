/*
 * Builds a top-level window of fixed size and centres it on the main screen's visible frame. The
 * centred frame is worked out in program space, then converted to Qt's top-left coordinates for
 * the move.
 */
#include "ui/AppWindow.h"

#include "platform/Screens.h"
#include "ui/ViewFrames.h"

#include <QPalette>
#include <QWidget>

namespace quorvane::ui {

QWidget* makeAppWindow(const QString& objectName, double width, double height,
                       const QColor& background, const Screens& screens, QObject* eventFilter) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(objectName);
    window->setWindowTitle(QStringLiteral("Quorvane"));
    window->setFixedSize(int(width), int(height));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, background);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    if (eventFilter)
        window->installEventFilter(eventFilter);
    Rect area{0, 0, width, height};
    if (const auto main = screens.mainScreen())
        area = main->visibleFrame;
    // For example, a 1440-wide visible area at x 0 and a 600-wide window give x 420; y is found
    // the same way from the heights.
    const Rect frame{area.midX() - width / 2, area.midY() - height / 2, width, height};
    window->move(primaryScreenSpace().toQt(frame).topLeft().toPoint());
    return window;
}

} // namespace quorvane::ui
