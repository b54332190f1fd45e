/*
 * Helpers that run xdotool to query and steer which X11 window holds the focus. xdotoolOutput runs
 * it synchronously with a 10 s cap and trims stdout, and the other helpers compare the decimal
 * window ids it prints.
 */
#include "ActiveWindow.h"

#include "TargetWindow.h"
#include "WaitUntil.h"

#include <QProcess>

namespace quorvane::test {

QString xdotoolOutput(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString activeWindow() {
    return xdotoolOutput({QStringLiteral("getactivewindow")});
}

bool mainWindowActive() {
    const QString active = activeWindow();
    return !active.isEmpty() && xdotoolOutput({QStringLiteral("getwindowgeometry"), active})
                                    .contains(QLatin1String("Geometry: 760x650"));
}

bool keepFocusOn(quint64 window) {
    const QString id = QString::number(window);
    return waitUntil(
        [&] {
            if (activeWindow() != id)
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
            if (activeWindow() != id)
                return false;
            // A predicate that is never true makes this call a 500 ms pause; the focus must still
            // be on the window after the pause.
            waitUntil([] { return false; }, 500);
            return activeWindow() == id;
        },
        15000);
}

} // namespace quorvane::test
