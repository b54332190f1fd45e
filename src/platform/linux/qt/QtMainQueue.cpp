#include "platform/linux/qt/QtMainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <deque>
#include <mutex>

namespace quorvane {
namespace {

const QEvent::Type kBlockEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Posted blocks wait in a queue of our own, one event each telling the main thread to run the
// next. The main thread runs a block and then destroys it, so everything it captured ends
// there (a queued functor call can be released last by the posting thread). The hand-off
// is our own mutex rather than Qt's event queue alone, so ThreadSanitizer sees it too.
class Receiver final : public QObject {
public:
    void push(MainQueue::Block block) {
        {
            std::lock_guard lock(mutex_);
            blocks_.push_back(std::move(block));
        }
        QCoreApplication::postEvent(this, new QEvent(kBlockEvent));
    }

    bool event(QEvent* event) override {
        if (event->type() != kBlockEvent)
            return QObject::event(event);
        MainQueue::Block block;
        {
            std::lock_guard lock(mutex_);
            if (blocks_.empty())
                return true;
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        block();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<MainQueue::Block> blocks_;
};

} // namespace

QtMainQueue::QtMainQueue()
    : context_(new Receiver) {}

QtMainQueue::~QtMainQueue() {
    delete context_;
}

void QtMainQueue::post(Block block) {
    static_cast<Receiver*>(context_)->push(std::move(block));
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
            post([guard] {
                if (guard) {
                    guard->stop();
                    guard->deleteLater();
                }
            });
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
        post(std::move(create));
    return TimerHandle(state);
}

} // namespace quorvane
