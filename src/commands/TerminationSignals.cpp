/*
 * Routes termination signals into the Qt event loop through a self-pipe. The handler only writes
 * the signal number as one byte into a non-blocking pipe, and a QSocketNotifier on the pipe's read
 * end hands each byte to onSignal_. The pipe and the saved handlers are file-level statics, so
 * only one object can exist at a time.
 */
#include "commands/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int signalPipe[2] = {-1, -1};
struct sigaction previous[3];

void onTerminationSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    // write may be called from a signal handler. When the pipe is full, the byte is dropped
    // instead of blocking the handler.
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] {
        unsigned char buffer[16];
        ssize_t n;
        // Reads until read fails on the empty non-blocking pipe, so signals that arrived together
        // each get their own call.
        while ((n = ::read(signalPipe[0], buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                if (onSignal_)
                    onSignal_(buffer[i]);
        }
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    // The old handlers go back before the pipe closes, so no handler can write to a closed
    // descriptor.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::dieBy(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal); // not reached: the default action of these signals ends us
}

} // namespace quorvane
