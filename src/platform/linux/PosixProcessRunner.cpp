/*
 * Runs a program to completion and collects its output. The child is spawned with stdin on
 * /dev/null and with stdout and stderr on two pipes. Both pipes are read with poll until each
 * ends, then the child is reaped and how it ended is recorded. A failure before the child exists
 * sets startError and leaves started false.
 */
#include "platform/linux/PosixProcessRunner.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvane {
namespace {

// Closes a file descriptor when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    // Closes any descriptor held before taking the new one; with no argument it only closes.
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd) {
    int fds[2];
    // O_CLOEXEC keeps these pipe ends out of any exec'd program. The dup2 copies onto descriptors
    // 1 and 2 do not carry the flag, so the child keeps them.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

QString errnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

} // namespace

ProcessResult PosixProcessRunner::run(const QString& program, const QStringList& arguments) {
    ProcessResult result;
    Fd outRead, outWrite, errRead, errWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite)) {
        result.startError = errnoText(errno);
        return result;
    }

    // argv is filled only after every argument is stored and points into argStorage, which must
    // live until posix_spawn returns.
    std::vector<QByteArray> argStorage;
    argStorage.reserve(arguments.size() + 1);
    argStorage.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        argStorage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);

    // The child starts with default signal handling and an empty mask, whatever ours is.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    // This is posix_spawn, not posix_spawnp, so program is used as a path without a PATH search.
    // Its error comes back as the return value, not in errno.
    const int spawnError =
        ::posix_spawn(&pid, argStorage[0].constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its write ends here. A pipe reports end of file only when every write
    // end is closed, so otherwise the loop below would wait forever.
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
    // Each read takes at most 64 KiB from one stream.
    char buffer[65536];
    while (open > 0) {
        // Waits without a timeout. A poll failure other than a signal stops reading and goes on to
        // reap the child.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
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

    int status = 0;
    // Retries after signals and blocks until the child has exited.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gets exitStatus -1 and that signal number; a normal exit keeps
    // its own code.
    if (WIFSIGNALED(status)) {
        result.crashed = true;
        result.terminationSignal = WTERMSIG(status);
        result.exitStatus = -1;
    } else if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

} // namespace quorvane
