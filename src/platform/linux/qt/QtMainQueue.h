#pragma once

#include "platform/MainQueue.h"

#include <QObject>
#include <QPointer>

namespace quorvane {

// MainQueue on the Qt event loop of the thread that creates it.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    ~QtMainQueue() override;

    void post(Block block) override;
    TimerHandle after(double seconds, Block block) override;
    TimerHandle every(double seconds, Block block) override;
    bool isMainThread() const override;

private:
    TimerHandle schedule(double seconds, bool repeating, Block block);
    QObject* context_; // lives on the main thread; owns the timers
};

} // namespace quorvane
