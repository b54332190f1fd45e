#pragma once

#include "FakeMainQueue.h"
#include "platform/Clock.h"

namespace quorvane::test {

// A clock that follows a FakeMainQueue's virtual time, so timers and time stamps agree.
class QueueClock final : public Clock {
public:
    explicit QueueClock(const FakeMainQueue& queue, double start = 800000000.0)
        : queue_(queue)
        , start_(start) {}
    double now() const override { return start_ + queue_.now(); }

private:
    const FakeMainQueue& queue_;
    const double start_;
};

} // namespace quorvane::test
