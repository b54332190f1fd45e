#include "platform/linux/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace quorvane {
namespace {

const QEvent::Type kBlockEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted block travels as an event the main thread runs and then deletes, so the block and
// everything it captured end on the main thread. (A queued functor call can instead be
// released last by the posting thread, destroying the captures there.)
class BlockEvent final : public QEvent {
public:
    explicit BlockEvent(MainQueue::Block block)
        : QEvent(kBlockEvent)
        , block_(std::move(block)) {}
    void run() { block_(); }

private:
    MainQueue::Block block_;
};

class Receiver final : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != kBlockEvent)
            return QObject::event(event);
        static_cast<BlockEvent*>(event)->run();
        return true;
    }
};

} // namespace

QtMainQueue::QtMainQueue()
    : context_(new Receiver) {}

QtMainQueue::~QtMainQueue() {
    delete context_;
}

void QtMainQueue::post(Block block) {
    QCoreApplication::postEvent(context_, new BlockEvent(std::move(block)));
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
