#pragma once

#include "platform/ProcessRunner.h"

#include <functional>
#include <memory>

namespace quorvane {

// Threads that work on after the call that started them returned. Each gets a
// cancellation of its own; the owner can cancel them all and wait until every one has
// returned, so nothing they use is destroyed under them.
class BackgroundWork {
public:
    BackgroundWork();
    // Cancels every running thread; does not wait (see finish()).
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    using Work = std::function<void(const ProcessCancellation& cancellation)>;
    // Runs work on a new thread; returns its cancellation. After finish() the work is not
    // run and the returned cancellation is already cancelled.
    std::shared_ptr<ProcessCancellation> start(Work work);
    // Cancels every running thread and waits up to `seconds` until all have returned
    // (the calling thread itself excepted, when it is one of them); later start() calls
    // run nothing. Returns false, naming nothing, when some are still running.
    bool finish(double seconds);
    // Threads started and not yet returned.
    int running() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace quorvane
