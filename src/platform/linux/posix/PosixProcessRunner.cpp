#include "platform/linux/posix/PosixProcessRunner.h"

#include "platform/UniqueFd.h"
#include "platform/linux/posix/SpawnArguments.h"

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

// Closes a file descriptor when it goes out of scope.
bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

constexpr int kCancellationPollMs = 50;

// True once the child has ended; it is left unreaped, so its process group still exists.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno != EINTR; // nothing left to wait for
    return info.si_pid == pid;
}

// Ends the child's process group: SIGTERM, then SIGKILL for whatever is left after the
// grace period. The child itself is not reaped here.
void endProcessGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    for (int waited = 0; waited < PosixProcessRunner::terminationGraceMs && !hasEnded(pid);
         waited += 10)
        ::usleep(10 * 1000);
    ::kill(-pid, SIGKILL); // helpers that outlived the program, too
}

} // namespace

ProcessResult PosixProcessRunner::run(const QString& program, const QStringList& arguments,
                                      const ProcessCancellation* cancellation) {
    ProcessResult result;
    const auto cancelled = [cancellation] { return cancellation && cancellation->isCancelled(); };
    if (cancelled()) {
        result.cancelled = true;
        result.startError = QStringLiteral("Cancelled");
        return result;
    }
    UniqueFd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        result.startError = errnoText(errno);
        return result;
    }

    const SpawnStrings argv(program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);

    // The child starts with default signal handling and an empty mask, whatever ours is, in a
    // group of its own: ending the run then ends the program's helpers too, and a Ctrl+C at
    // our terminal reaches us (to clean up) rather than the program directly.
    const SpawnAttributes attributes(/*ownProcessGroup=*/true);
    pid_t pid = -1;
    const int spawnError =
        ::posix_spawn(&pid, argv.first(), &actions, attributes.get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    outWrite.reset();
    errWrite.reset();
    if (spawnError != 0) {
        result.startError = errnoText(spawnError);
        return result;
    }
    result.started = true;

    pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
    QByteArray* sinks[2] = {&result.standardOutput, &result.standardError};
    int open = 2;
    char buffer[65536];
    const int timeout = cancellation ? kCancellationPollMs : -1;
    while (!cancelled()) {
        if (open == 0) {
            // Output closed: the end is near, or the program closed it early. Only a
            // cancellable run needs to keep looking while it waits.
            if (!cancellation || hasEnded(pid))
                break;
            ::poll(nullptr, 0, timeout);
            continue;
        }
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<qsizetype>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1; // end of this stream
                --open;
            }
        }
    }
    if (cancelled()) {
        result.cancelled = true;
        endProcessGroup(pid);
    }

    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid) {
        // The status is lost (e.g. SIGCHLD ignored): the run cannot count as a success.
        result.exitStatus = -1;
        result.standardError.append(QStringLiteral("Cannot read the exit status of %1: %2\n")
                                        .arg(program, errnoText(errno))
                                        .toLocal8Bit());
    } else if (WIFSIGNALED(status)) {
        result.crashed = true;
        result.terminationSignal = WTERMSIG(status);
        result.exitStatus = -1;
    } else if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

} // namespace quorvane
