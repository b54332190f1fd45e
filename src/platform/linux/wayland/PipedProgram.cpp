/*
 * Runs a helper program with a pipe for standard input and, optionally, one for standard output,
 * feeding the input and collecting the output in one poll loop before reaping the child. A single
 * QElapsedTimer measures both the loop and the wait for exit, so timeoutMs bounds the whole run. A
 * pipe or spawn failure, a failing wait, a timeout and a death by signal each end with started,
 * timedOut, exitStatus and error set as PipedRun describes.
 */
#include "platform/linux/wayland/PipedProgram.h"

#include "platform/UniqueFd.h"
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

extern char** environ;

namespace quorvane {
namespace {

bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    // O_CLOEXEC keeps these ends out of any other spawned program; O_NONBLOCK keeps our reads and
    // writes from stalling the loop.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Milliseconds left, never negative: with a 500 ms timeout and 620 ms elapsed, it gives 0.
int left(const QElapsedTimer& clock, int timeoutMs) {
    return std::max(0, timeoutMs - int(clock.elapsed()));
}

} // namespace

PipedRun runPiped(const QString& program, const QStringList& arguments, const QByteArray& input,
                  bool readOutput, int timeoutMs) {
    PipedRun run;
    UniqueFd inRead, inWrite, outRead, outWrite;
    // errno comes from the failed pipe2; any ends already made close as the UniqueFds go out of
    // scope.
    if (!makePipe(inRead, inWrite) || (readOutput && !makePipe(outRead, outWrite))) {
        run.error = QString::fromLocal8Bit(std::strerror(errno));
        return run;
    }
    // The child's ends block as usual.
    ::fcntl(inRead.get(), F_SETFL, 0);
    if (readOutput)
        ::fcntl(outWrite.get(), F_SETFL, 0);

    const SpawnStrings argv(program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    if (readOutput)
        posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const SpawnAttributes attributes;
    pid_t pid = -1;
    const int spawnError =
        ::posix_spawn(&pid, argv.first(), &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the child's ends are closed, or the read side would never see end of file
    // while we still held the write end.
    inRead.reset();
    outWrite.reset();
    if (spawnError != 0) {
        run.error = QString::fromLocal8Bit(std::strerror(spawnError));
        return run;
    }
    run.started = true;

    QElapsedTimer clock;
    clock.start();
    qsizetype written = 0;
    bool outputOpen = readOutput;
    char buffer[16384];
    // Runs until the input is written or abandoned and the output has hit end of file, or until
    // the deadline passes.
    while ((inWrite.get() >= 0 || outputOpen) && left(clock, timeoutMs) > 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (inWrite.get() >= 0) {
            // Once all input is written (at once for empty input), closing the write end gives the
            // child end of file; continue rebuilds the poll set.
            if (written == input.size()) {
                inWrite.reset(); // end of input
                continue;
            }
            fds[count++] = {inWrite.get(), POLLOUT, 0};
        }
        if (outputOpen)
            fds[count++] = {outRead.get(), POLLIN, 0};
        // EINTR simply goes round the loop again; a poll that times out leaves no revents, and the
        // loop condition then ends it.
        if (::poll(fds, count, left(clock, timeoutMs)) < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; i < count; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inWrite.get()) {
                const ssize_t n = ::write(inWrite.get(), input.constData() + written,
                                          size_t(input.size() - written));
                // A hard write error, such as the reader having gone, stops the writing while
                // reading goes on.
                if (n > 0)
                    written += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    inWrite.reset(); // the program stopped reading
            } else {
                const ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
                // A read of 0 is end of file; EAGAIN and EINTR keep the pipe open for the next
                // poll.
                if (n > 0)
                    run.output.append(buffer, n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    outputOpen = false;
            }
        }
    }
    // Also closes the input on the timeout path, so a child still reading sees end of file.
    inWrite.reset();

    int status = 0;
    for (;;) {
        // Polls with WNOHANG every 2 ms, so the same deadline can still be enforced while waiting
        // for exit.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            run.error = QString::fromLocal8Bit(std::strerror(errno));
            return run;
        }
        // After SIGKILL, the blocking waitpid reaps the child so no zombie is left behind.
        if (left(clock, timeoutMs) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            run.timedOut = true;
            run.error = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
            return run;
        }
        ::usleep(2000);
    }
    // After death by a signal, exitStatus stays -1 and the signal number goes into error.
    if (WIFEXITED(status))
        run.exitStatus = WEXITSTATUS(status);
    else
        run.error = QStringLiteral("ended by signal %1").arg(WTERMSIG(status));
    return run;
}

} // namespace quorvane
