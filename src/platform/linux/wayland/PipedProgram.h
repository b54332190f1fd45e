#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvane {

// The outcome of one short run of a helper program.
struct PipedRun {
    bool started = false;
    bool timedOut = false; // killed at the deadline
    int exitStatus = -1;   // -1 when it did not exit normally
    QByteArray output;     // standard output, when asked for
    QString error;         // why it did not start or finish, for warnings

    bool succeeded() const { return started && !timedOut && exitStatus == 0; }
};

// Runs program (an absolute path) with arguments, no shell, input written to its standard input
// (never on its command line, where other users could read it), standard error discarded; waits
// at most timeoutMs for it to exit and kills it then. With readOutput, standard output is
// collected until the program exits; otherwise it goes to /dev/null, so a helper that leaves a
// background copy of itself running (wl-copy serving the clipboard) does not keep us waiting.
PipedRun runPiped(const QString& program, const QStringList& arguments, const QByteArray& input,
                  bool readOutput, int timeoutMs);

} // namespace quorvane
