#pragma once

#include <functional>

class QSocketNotifier;

namespace quorvane {

// Turns SIGTERM, SIGINT and SIGHUP (the end of the session) into a call on this thread's
// Qt event loop, through a pipe written by the signal handler, so the program can end
// what it started before it leaves. One object at a time; needs a QCoreApplication.
class TerminationSignals {
public:
    // Installs the handlers; onSignal runs on the event loop with the signal's number. When
    // the pipe cannot be made, the handlers stay as they were (isInstalled() is false).
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    // Restores the handlers found at construction.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool isInstalled() const { return notifier_ != nullptr; }

    // Ends the process by `signal` with its default action, as if no handler had caught it,
    // so the parent sees the real cause.
    [[noreturn]] static void dieBy(int signal);

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace quorvane
