/*
 * Runs detached threads that share one State with their owner through a shared_ptr, so a thread
 * still running after the BackgroundWork is gone can still lock and update it. start() records
 * each thread's id and cancellation in running, and each thread removes its own entry and wakes
 * the waiters on ended when its work returns. finish() sets finished, cancels every entry and
 * waits until no entry but the caller's own remains; the destructor only cancels.
 */
#include "platform/BackgroundWork.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane {

struct BackgroundWork::State {
    mutable std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    // The running threads and their cancellations; guarded by mutex.
    std::vector<std::pair<std::thread::id, std::shared_ptr<ProcessCancellation>>> running;
};

BackgroundWork::BackgroundWork()
    : state_(std::make_shared<State>()) {}

BackgroundWork::~BackgroundWork() {
    std::lock_guard guard(state_->mutex);
    for (auto& entry : state_->running)
        entry.second->cancel();
}

std::shared_ptr<ProcessCancellation> BackgroundWork::start(Work work) {
    auto cancellation = std::make_shared<ProcessCancellation>();
    std::unique_lock guard(state_->mutex);
    if (state_->finished) {
        cancellation->cancel();
        return cancellation;
    }
    // The thread registers under the lock we hold, so finish() cannot miss it.
    std::thread thread([state = state_, cancellation, work = std::move(work)] {
        { std::lock_guard registered(state->mutex); }
        // Taking the lock above blocks until start() has released it, and by then the thread's
        // entry is in running, so the find_if below finds it.
        work(*cancellation);
        std::lock_guard done(state->mutex);
        auto& running = state->running;
        running.erase(std::find_if(running.begin(), running.end(), [](const auto& e) {
            return e.first == std::this_thread::get_id();
        }));
        state->ended.notify_all();
    });
    state_->running.emplace_back(thread.get_id(), cancellation);
    thread.detach();
    return cancellation;
}

bool BackgroundWork::finish(double seconds) {
    std::unique_lock guard(state_->mutex);
    state_->finished = true;
    for (auto& entry : state_->running)
        entry.second->cancel();
    // A worker that calls finish() would otherwise wait the full time for itself; e.g. with only
    // the caller's entry left, othersEnded holds at once and finish returns true.
    const auto self = std::this_thread::get_id();
    const auto othersEnded = [&] {
        return std::none_of(state_->running.begin(), state_->running.end(),
                            [self](const auto& e) { return e.first != self; });
    };
    return state_->ended.wait_for(guard, std::chrono::duration<double>(seconds), othersEnded);
}

int BackgroundWork::running() const {
    std::lock_guard guard(state_->mutex);
    return static_cast<int>(state_->running.size());
}

} // namespace quorvane
