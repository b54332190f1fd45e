#pragma once
// What the test target programs share: one line per report on stdout, commands read line by
// line from stdin (the program quits when stdin closes), and "ready <window id> <pid>" once
// the window has the keyboard focus.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace quorvane::test {

inline void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Calls `onCommand` with each line read from stdin; quits the application at its end.
inline void readCommandsFromStdin(QCoreApplication& app,
                                  std::function<void(const QString&)> onCommand) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, &app,
                     [&app, pending, onCommand = std::move(onCommand)] {
                         char buffer[4096];
                         const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                         if (n <= 0) {
                             app.quit();
                             return;
                         }
                         pending->append(buffer, n);
                         qsizetype end;
                         while ((end = pending->indexOf('\n')) >= 0) {
                             const QString command = QString::fromUtf8(pending->left(end));
                             pending->remove(0, end + 1);
                             onCommand(command);
                         }
                     });
}

// Says "ready <window id> <pid>" once `window` has the keyboard focus.
inline void sayReadyWhenFocused(QCoreApplication& app, QWidget& window) {
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [poll, &window] {
        if (window.hasFocus() && window.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready %1 %2")
                    .arg(window.winId())
                    .arg(QCoreApplication::applicationPid()));
        }
    });
    poll->start(20);
}

} // namespace quorvane::test
