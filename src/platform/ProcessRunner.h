#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

namespace quorvane {

struct ProcessResult {
    bool started = false; // false: the program could not be started (see startError)
    QString startError;   // why it could not be started, e.g. "No such file or directory"
    bool crashed = false; // true: ended by a signal (terminationSignal), exitStatus is -1
    int terminationSignal = 0;
    int exitStatus = -1;       // the exit status of a normal exit; -1 when it could not be read
    bool cancelled = false;    // ended early (or never started) because the run was cancelled
    QByteArray standardOutput; // everything the child wrote, read while it ran
    QByteArray standardError;

    bool succeeded() const { return started && !crashed && exitStatus == 0; }
};

// Lets one party end the runs another started; shared between them, any thread.
class ProcessCancellation {
public:
    // Ends the runs watching this one and refuses later ones; cannot be undone.
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

private:
    std::atomic<bool> cancelled_{false};
};

// Runs outside programs. No shell is involved: the arguments reach the program as given.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts program (an absolute path) with arguments, standard input from /dev/null, and
    // waits for it to end while reading both output pipes; callable from any thread. A
    // program that cannot be started gives started == false, never an exception. The
    // program runs in a process group of its own; when `cancellation` is cancelled, that
    // whole group is ended (helpers the program started included) and the result says
    // cancelled.
    virtual ProcessResult run(const QString& program, const QStringList& arguments,
                              const ProcessCancellation* cancellation = nullptr) = 0;
};

} // namespace quorvane
