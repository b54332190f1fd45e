/*
 * Polls a condition until it holds or time runs out, pausing about 2 ms in a nested event loop on
 * the application's thread and sleeping 1 ms elsewhere.
 */
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

namespace quorvane::test {

bool waitUntil(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const QCoreApplication* app = QCoreApplication::instance();
    const bool servesEvents = app && app->thread() == QThread::currentThread();
    while (!done()) {
        // Past the deadline done() is checked once more, so a condition met during the last pause
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        if (servesEvents) {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

} // namespace quorvane::test
