#pragma once

#include "platform/Clock.h"

#include <atomic>

namespace quorvane::test {

// A clock the test sets by hand.
class FakeClock final : public Clock {
public:
    explicit FakeClock(double start = 800000000.0)
        : now_(start) {}
    double now() const override { return now_.load(); }
    void set(double t) { now_ = t; }
    void advance(double seconds) { now_ = now_.load() + seconds; }

private:
    std::atomic<double> now_;
};

} // namespace quorvane::test
