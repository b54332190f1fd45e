#pragma once

#include "platform/MainQueue.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace quorvane::test {

// MainQueue on virtual time. Nothing runs until the test calls runPending() or
// advance(); work posted from other threads waits in the queue like on the real
// main thread. The thread that creates the queue is the main thread.
class FakeMainQueue final : public MainQueue {
public:
    FakeMainQueue();

    void post(Block block) override;
    TimerHandle after(double seconds, Block block) override;
    TimerHandle every(double seconds, Block block) override;
    bool isMainThread() const override;

    // Virtual seconds since the queue was made.
    double now() const;
    // Runs everything due now, including work that running it posts for now.
    void runPending();
    // Moves virtual time forward by `seconds`, running due work in time order.
    void advance(double seconds);
    // Runs due work until `done` holds, waiting up to `realSeconds` of real time for
    // other threads to post. Returns done().
    bool pumpUntil(const std::function<bool()>& done, double realSeconds = 10.0);
    // Scheduled, uncancelled entries (posts, delays and repeating timers).
    int scheduledCount() const;
    // Repeating timers that are still active.
    int activeRepeatingCount() const;

private:
    struct Entry {
        Block block;
        std::shared_ptr<TimerHandle::State> state;
        double interval = -1; // >= 0 for repeating timers
    };
    using Key = std::pair<double, unsigned long long>;

    TimerHandle add(double delay, double interval, Block block);
    bool runOneDue(double limit);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::multimap<Key, Entry> entries_;
    double now_ = 0;
    unsigned long long sequence_ = 0;
    std::thread::id mainThread_;
};

} // namespace quorvane::test
