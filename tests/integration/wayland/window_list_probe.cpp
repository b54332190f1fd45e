// Asks the program's Wayland workspace about the windows of the compositor it runs under, one
// command per line on stdin, one answer per line on stdout:
//   front?          ->  front <app id> <window id>, or "front none"
//   front-after <program> <argument>...  ->  the same, asked as soon as the program (which
//                   changes the focus) has ended, before the event loop reads anything: as a
//                   hotkey pressed right after a click
//   activate <id> <app id>  ->  activate true|false
//   read-idle       ->  read-idle true|false: a connection of its own that has read everything
//                   reads again, as when the event loop saw the socket readable before a round
//                   trip emptied it; it must come back at once, not wait for the compositor
// It says "listening" once it reads the compositor's window list, or "no-window-list" and
// ends when the compositor offers none.
#include "TargetProgram.h"
#include "platform/linux/wayland/WaylandConnection.h"
#include "platform/linux/wayland/WaylandWorkspace.h"
#include "platform/linux/wayland/WlrForeignToplevels.h"

#include <QCoreApplication>
#include <QProcess>

using namespace quorvane;
using quorvane::test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto windows = WlrForeignToplevels::connect();
    if (!windows) {
        say(QStringLiteral("no-window-list"));
        return 1;
    }
    WaylandWorkspace workspace(std::move(windows));
    quorvane::test::readCommandsFromStdin(app, [&workspace](const QString& command) {
        const QStringList words = command.split(QLatin1Char(' '));
        if (words.value(0) == QLatin1String("front-after") && words.size() > 1) {
            if (QProcess::execute(words[1], words.mid(2)) != 0)
                say(QStringLiteral("failed ") + words.mid(1).join(QLatin1Char(' ')));
        }
        if (words.value(0) == QLatin1String("front?") ||
            words.value(0) == QLatin1String("front-after")) {
            const auto front = workspace.frontmostApplication();
            if (!front) {
                say(QStringLiteral("front none"));
                return;
            }
            say(QStringLiteral("front %1 %2")
                    .arg(front->bundleIdentifier)
                    .arg(front->windowIdentifier));
        } else if (words.value(0) == QLatin1String("activate") && words.size() == 3) {
            RunningApplication target;
            target.windowIdentifier = words[1].toULongLong();
            target.bundleIdentifier = words[2];
            say(QStringLiteral("activate ") +
                (workspace.activate(target) ? QStringLiteral("true") : QStringLiteral("false")));
        } else if (words.value(0) == QLatin1String("read-idle")) {
            auto connection = WaylandConnection::open();
            const bool read =
                connection && connection->roundtrip() && connection->dispatchWaiting();
            say(QStringLiteral("read-idle ") +
                (read ? QStringLiteral("true") : QStringLiteral("false")));
        } else {
            say(QStringLiteral("unknown ") + command);
        }
    });
    say(QStringLiteral("listening"));
    return app.exec();
}
