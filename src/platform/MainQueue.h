#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvane {

// A cancellable handle for work scheduled on the main queue. Copies share the
// same scheduled work; an empty handle cancels nothing.
class TimerHandle {
public:
    struct State {
        std::atomic<bool> cancelled{false};

        // Set by the queue: stops the underlying timer. Runs at once when already cancelled.
        void setOnCancel(std::function<void()> stop) {
            std::unique_lock guard(mutex);
            if (cancelled.load()) {
                guard.unlock();
                if (stop)
                    stop();
                return;
            }
            onCancel = std::move(stop);
        }
        void fireCancel() {
            std::function<void()> stop;
            {
                std::lock_guard guard(mutex);
                stop = std::move(onCancel);
                onCancel = nullptr;
            }
            if (stop)
                stop();
        }

    private:
        std::mutex mutex;
        std::function<void()> onCancel;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state)
        : state_(std::move(state)) {}

    // Prevents the work from running (again); safe to call twice or on an empty handle.
    void cancel();
    // True while the work is scheduled and not cancelled.
    bool isActive() const { return state_ && !state_->cancelled.load(); }

private:
    std::shared_ptr<State> state_;
};

// The main thread's run loop. Every application object lives there; other
// threads hand their results to it.
class MainQueue {
public:
    using Block = std::function<void()>;
    virtual ~MainQueue() = default;

    // Runs block on the main thread after the current work; never fails, callable from any thread.
    virtual void post(Block block) = 0;
    // Runs block once on the main thread after `seconds` (negative counts as 0) unless cancelled.
    virtual TimerHandle after(double seconds, Block block) = 0;
    // Runs block every `seconds` on the main thread until the handle is cancelled.
    virtual TimerHandle every(double seconds, Block block) = 0;
    // True when called on the main thread.
    virtual bool isMainThread() const = 0;
};

inline void TimerHandle::cancel() {
    if (!state_ || state_->cancelled.exchange(true))
        return;
    state_->fireCancel();
}

} // namespace quorvane
