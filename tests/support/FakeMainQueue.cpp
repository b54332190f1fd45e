/*
 * Implements the virtual-time main queue. Every post, delay and repeating timer becomes an entry
 * in a multimap keyed by due time and a rising sequence number, so entries due at the same time
 * run in the order they were added. runOneDue takes the earliest uncancelled entry at or before a
 * limit, moves virtual time up to it and runs it outside the lock. runPending, advance and
 * pumpUntil differ only in the limit they pass and in whether they wait for other threads.
 */
#include "FakeMainQueue.h"

#include <chrono>

namespace quorvane::test {

// The constructing thread is recorded as the main thread.
FakeMainQueue::FakeMainQueue()
    : mainThread_(std::this_thread::get_id()) {}

void FakeMainQueue::post(Block block) {
    add(0, -1, std::move(block));
}

TimerHandle FakeMainQueue::after(double seconds, Block block) {
    // Negative delays count as zero, that is, due now.
    return add(seconds < 0 ? 0 : seconds, -1, std::move(block));
}

TimerHandle FakeMainQueue::every(double seconds, Block block) {
    // An interval of -1 marks a one-shot entry, so a negative period is clamped to 0 to keep the
    // timer repeating.
    return add(seconds, seconds < 0 ? 0 : seconds, std::move(block));
}

bool FakeMainQueue::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

double FakeMainQueue::now() const {
    std::lock_guard guard(mutex_);
    return now_;
}

TimerHandle FakeMainQueue::add(double delay, double interval, Block block) {
    auto state = std::make_shared<TimerHandle::State>();
    {
        std::lock_guard guard(mutex_);
        entries_.emplace(Key{now_ + delay, sequence_++}, Entry{std::move(block), state, interval});
    }
    // Wakes pumpUntil when another thread posts.
    posted_.notify_all();
    return TimerHandle(state);
}

bool FakeMainQueue::runOneDue(double limit) {
    Entry entry;
    {
        std::lock_guard guard(mutex_);
        auto it = entries_.begin();
        // Cancelled entries are only dropped here, when they reach the front.
        while (it != entries_.end() && it->second.state->cancelled)
            it = entries_.erase(it);
        if (it == entries_.end() || it->first.first > limit)
            return false;
        // Time never goes backwards: an entry whose due time has already passed runs at the
        // current time.
        if (it->first.first > now_)
            now_ = it->first.first;
        entry = std::move(it->second);
        entries_.erase(it);
        if (entry.interval >= 0) {
            // Reschedule before running, so the block may cancel its own timer.
            const double step = entry.interval > 0 ? entry.interval : 1e-9;
            // With a zero interval the next run is 1e-9 later, beyond runPending's limit, so
            // runPending can finish; for example, every(0) at time 5 runs again at 5.000000001.
            entries_.emplace(Key{now_ + step, sequence_++},
                             Entry{entry.block, entry.state, entry.interval});
        }
    }
    // One-shot entries are marked spent before running, so scheduledCount no longer counts them.
    if (entry.interval < 0)
        entry.state->cancelled = true; // spent
    entry.block();
    return true;
}

void FakeMainQueue::runPending() {
    double limit;
    {
        std::lock_guard guard(mutex_);
        // The limit is fixed on entry, so work posted for now still runs, but repeating timers
        // rescheduled past now wait.
        limit = now_;
    }
    while (runOneDue(limit)) {
    }
}

void FakeMainQueue::advance(double seconds) {
    double target;
    {
        std::lock_guard guard(mutex_);
        target = now_ + seconds;
    }
    while (runOneDue(target)) {
    }
    std::lock_guard guard(mutex_);
    // Time ends at the target even when the last entry ran earlier; for example, advance(5) at 0
    // with a timer at 2 runs it at 2 and leaves now() at 5.
    if (now_ < target)
        now_ = target;
}

bool FakeMainQueue::pumpUntil(const std::function<bool()>& done, double realSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(realSeconds * 1000));
    for (;;) {
        runPending();
        if (done())
            return true;
        std::unique_lock guard(mutex_);
        // It waits only when nothing is due; a due entry sends the loop back to run it.
        const bool hasDue = !entries_.empty() && entries_.begin()->first.first <= now_;
        if (!hasDue && posted_.wait_until(guard, deadline) == std::cv_status::timeout) {
            // On timeout the queue gets one last run, and done() decides the result.
            guard.unlock();
            runPending();
            return done();
        }
    }
}

int FakeMainQueue::scheduledCount() const {
    std::lock_guard guard(mutex_);
    int n = 0;
    for (const auto& [key, entry] : entries_)
        n += entry.state->cancelled ? 0 : 1;
    return n;
}

int FakeMainQueue::activeRepeatingCount() const {
    std::lock_guard guard(mutex_);
    int n = 0;
    for (const auto& [key, entry] : entries_)
        n += (entry.interval >= 0 && !entry.state->cancelled) ? 1 : 0;
    return n;
}

} // namespace quorvane::test
