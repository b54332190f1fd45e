#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvane {

struct ProcessResult {
    bool started = false; // false: the program could not be started (see startError)
    QString startError;   // why it could not be started, e.g. "No such file or directory"
    bool crashed = false; // true: ended by a signal (terminationSignal), exitStatus is -1
    int terminationSignal = 0;
    int exitStatus = -1;       // the exit status of a normal exit
    QByteArray standardOutput; // everything the child wrote, read while it ran
    QByteArray standardError;

    bool succeeded() const { return started && !crashed && exitStatus == 0; }
};

// Runs outside programs. No shell is involved: the arguments reach the program as given.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts program (an absolute path) with arguments, standard input from /dev/null, and
    // waits for it to end while reading both output pipes; callable from any thread. A
    // program that cannot be started gives started == false, never an exception.
    virtual ProcessResult run(const QString& program, const QStringList& arguments) = 0;
};

} // namespace quorvane
