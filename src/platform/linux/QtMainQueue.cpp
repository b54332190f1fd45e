#include "platform/linux/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace quorvane {

QtMainQueue::QtMainQueue()
    : context_(new QObject) {}

QtMainQueue::~QtMainQueue() {
    delete context_;
}

void QtMainQueue::post(Block block) {
    QMetaObject::invokeMethod(context_, std::move(block), Qt::QueuedConnection);
}

TimerHandle QtMainQueue::after(double seconds, Block block) {
    return schedule(seconds, false, std::move(block));
}

TimerHandle QtMainQueue::every(double seconds, Block block) {
    return schedule(seconds, true, std::move(block));
}

bool QtMainQueue::isMainThread() const {
    return QThread::currentThread() == context_->thread();
}

TimerHandle QtMainQueue::schedule(double seconds, bool repeating, Block block) {
    auto state = std::make_shared<TimerHandle::State>();
    const int ms = seconds <= 0 ? 0 : static_cast<int>(std::llround(seconds * 1000.0));
    auto create = [this, state, ms, repeating, block = std::move(block)]() mutable {
        if (state->cancelled)
            return;
        auto* timer = new QTimer(context_);
        timer->setSingleShot(!repeating);
        timer->setTimerType(Qt::PreciseTimer);
        QPointer<QTimer> guard(timer);
        state->setOnCancel([this, guard] {
            // Stopping must happen on the timer's thread.
            QMetaObject::invokeMethod(
                context_,
                [guard] {
                    if (guard) {
                        guard->stop();
                        guard->deleteLater();
                    }
                },
                Qt::QueuedConnection);
        });
        QObject::connect(timer, &QTimer::timeout, timer, [state, repeating, timer, block] {
            if (state->cancelled) {
                timer->stop();
                timer->deleteLater();
                return;
            }
            if (!repeating) {
                state->cancelled = true; // spent: no longer active
                timer->deleteLater();
            }
            block();
        });
        timer->start(ms);
    };
    if (isMainThread())
        create();
    else
        QMetaObject::invokeMethod(context_, std::move(create), Qt::QueuedConnection);
    return TimerHandle(state);
}

} // namespace quorvane
