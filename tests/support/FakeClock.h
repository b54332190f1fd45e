#pragma once

#include "platform/Clock.h"

#include <atomic>

namespace quorvane::test {

// A clock the test sets by hand. It counts how often it was read, so a test can wait until
// a thread that times something has looked at it since it was moved.
class FakeClock final : public Clock {
public:
    explicit FakeClock(double start = 800000000.0)
        : now_(start) {}
    double now() const override {
        ++readings_;
        return now_.load();
    }
    void set(double t) { now_ = t; }
    void advance(double seconds) { now_ = now_.load() + seconds; }
    int readings() const { return readings_.load(); }

private:
    std::atomic<double> now_;
    mutable std::atomic<int> readings_{0};
};

} // namespace quorvane::test
