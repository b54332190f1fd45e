/*
 * Starts helper programs with posix_spawnp and tracks them without QProcess. start routes stdin
 * from /dev/null and stdout and stderr to a pipe, a file or /dev/null. drain pulls whatever the
 * pipe holds into output_ without blocking, and reap records the exit status once waitpid reports
 * it. waitForOutput, waitForFinished, isRunning and kill are built from these two, and readAll
 * hands over the buffered output and clears it.
 */
#include "ChildProcess.h"

#include "platform/linux/posix/SpawnArguments.h"

#include <QElapsedTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace quorvane::test {

ChildProcess::~ChildProcess() {
    kill();
    if (outputFd_ >= 0)
        ::close(outputFd_);
}

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QStringList& environment, Output output, const QString& outputFile) {
    const SpawnStrings argv(program, arguments);
    const SpawnStrings envp(environment);

    const QByteArray path = outputFile.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    int pipeFds[2] = {-1, -1};
    if (output == Output::capture) {
        // Both pipe ends are close-on-exec in the parent; the dup2 onto fds 1 and 2 in the child
        // gives copies without that flag.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            error_ = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    } else if (output == Output::toFile) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, path.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // File actions run in order, so stderr copies stdout only after stdout has been opened on
        // the file.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    const int failed =
        posix_spawnp(&pid_, argv.first(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so a read returns 0 once the child and its copies are gone;
    // otherwise drain would never see the end.
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (failed != 0) {
        pid_ = -1;
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        error_ =
            QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(failed)));
        return false;
    }
    // outputFd_ stays -1 unless output was captured, which makes drain and waitForOutput return at
    // once.
    outputFd_ = pipeFds[0];
    finished_ = false;
    return true;
}

bool ChildProcess::run(const QString& program, const QStringList& arguments,
                       const QStringList& environment, int timeoutMs, QByteArray* output) {
    ChildProcess child;
    if (!child.start(program, arguments, environment, output ? Output::capture : Output::discard))
        return false;
    const bool finished = child.waitForFinished(timeoutMs);
    if (output)
        *output = child.readAll();
    return finished && child.exitedWithZero();
}

void ChildProcess::drain() {
    if (outputFd_ < 0)
        return;
    char buffer[4096];
    for (;;) {
        // A zero timeout makes drain return as soon as nothing is ready; end of file closes and
        // forgets the descriptor.
        pollfd p{outputFd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP)))
            return;
        const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(outputFd_);
            outputFd_ = -1;
            return;
        }
        output_.append(buffer, n);
    }
}

void ChildProcess::reap(bool block) {
    if (pid_ < 0 || finished_)
        return;
    int status = 0;
    pid_t r;
    do {
        // Without block, WNOHANG leaves a running child alone; an EINTR retry keeps a signal from
        // being taken for a result.
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid_) {
        finished_ = true;
        exitedNormally_ = WIFEXITED(status);
        exitCode_ = exitedNormally_ ? WEXITSTATUS(status) : -1;
    }
}

bool ChildProcess::waitForOutput(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (output_.isEmpty() && outputFd_ >= 0 && timer.elapsed() < timeoutMs) {
        pollfd p{outputFd_, POLLIN, 10};
        ::poll(&p, 1, 10);
        drain();
    }
    return !output_.isEmpty();
}

bool ChildProcess::waitForFinished(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        drain();
        reap(false);
        if (finished_ || pid_ < 0) {
            // A last drain after reaping collects output written just before the child exited.
            drain();
            return finished_;
        }
        if (timer.elapsed() >= timeoutMs)
            return false;
        // With the pipe gone, poll gets no descriptors and only sleeps 10 ms between checks.
        pollfd p{outputFd_, POLLIN, 0};
        ::poll(outputFd_ >= 0 ? &p : nullptr, outputFd_ >= 0 ? 1 : 0, 10);
    }
}

bool ChildProcess::isRunning() {
    reap(false);
    return pid_ >= 0 && !finished_;
}

QByteArray ChildProcess::readAll() {
    drain();
    // The buffer is emptied, so the next readAll returns only output that came later.
    return std::exchange(output_, {});
}

void ChildProcess::kill() {
    if (isRunning()) {
        ::kill(pid_, SIGKILL);
        // The blocking reap after SIGKILL collects the exit status, so no zombie is left.
        reap(true);
    }
}

} // namespace quorvane::test
