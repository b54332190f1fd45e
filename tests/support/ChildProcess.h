#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace quorvane::test {

// A helper program a test starts (a server, pactl, sox), spawned with posix_spawn.
// QProcess is not used for these: its clone-based start hides every later lock hand-off of
// the test process from ThreadSanitizer, which then reports races that are not there.
// The child is killed when the object goes.
class ChildProcess {
public:
    // capture: standard output and error, merged, for readAll(); toFile: both into the file
    // named in start() (for a long-running child whose output nobody reads while it runs).
    enum class Output { discard, capture, toFile };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program (looked up on PATH) with the arguments and the environment ("NAME=value"
    // entries); false with errorText() when it could not be started.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment,
               Output output = Output::discard, const QString& outputFile = {});
    // Runs a program to its end (or kills it after timeoutMs); true when it exited with 0.
    static bool run(const QString& program, const QStringList& arguments,
                    const QStringList& environment, int timeoutMs, QByteArray* output = nullptr);

    // True once the child has written something (captured output only), within timeoutMs.
    bool waitForOutput(int timeoutMs);
    // True when the child ended within timeoutMs; its output is kept for readAll().
    bool waitForFinished(int timeoutMs);
    bool isRunning();
    // True when it ended by exit(0); false while running or after a signal.
    bool exitedWithZero() const { return finished_ && exitedNormally_ && exitCode_ == 0; }
    // What the child wrote so far (captured output only).
    QByteArray readAll();
    QString errorText() const { return error_; }
    // Ends the child with SIGKILL and reaps it; nothing when it is not running.
    void kill();

private:
    void drain();
    void reap(bool block);

    pid_t pid_ = -1;
    int outputFd_ = -1;
    bool finished_ = false;
    bool exitedNormally_ = false;
    int exitCode_ = -1;
    QByteArray output_;
    QString error_;
};

} // namespace quorvane::test
