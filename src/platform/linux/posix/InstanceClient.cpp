/*
 * Acts as the client side of the per-user instance socket. The folder must be a real directory
 * owned by the effective uid, and the socket's peer must run as that uid. One line, "quorvane1 "
 * followed by the command, is sent over a non-blocking connection, and one newline-terminated line
 * is read back. Connecting, sending and receiving all share a single deadline taken from
 * timeoutMs, and each failure maps to one Answer status.
 */
#include "platform/linux/posix/InstanceClient.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvane::InstanceClient {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int remainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for events on fd until deadline; true when poll reports one. EINTR retries with the
// remaining time recomputed, and a timeout or any other error gives false.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

Answer refusal(std::string why) {
    return {Answer::Status::refused, std::move(why)};
}

} // namespace

std::string defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/quorvane";
    // Without XDG_RUNTIME_DIR the folder falls back to /tmp with the effective uid appended, for
    // example /tmp/quorvane-1000.
    return "/tmp/quorvane-" + std::to_string(::geteuid());
}

std::string socketPath(const std::string& folder) {
    return folder + "/instance.sock";
}

Answer send(const std::string& folder, std::string_view command, int timeoutMs) {
    using Status = Answer::Status;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    struct stat st {};
    // lstat does not follow links, so a symlink in place of the folder fails the directory check
    // below and is refused.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Status::notRunning, {}};
        return refusal("cannot read " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return refusal(folder + " is not a folder owned by uid " + std::to_string(::geteuid()));

    const std::string path = socketPath(folder);
    sockaddr_un addr{};
    // The address is zero-filled, so the path must be shorter than sun_path to keep a terminating
    // NUL.
    if (path.size() >= sizeof addr.sun_path)
        return refusal(path + " is too long for a socket");
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    const UniqueFd fd{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (fd.get() < 0)
        return {Status::notResponding, {}};
    // A full backlog is an instance busy with other connections, or one that takes none:
    // it gets the command's time to make room.
    while (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // Any error other than EAGAIN, such as no socket at the path or no listener behind it,
        // counts as not running.
        if (errno != EAGAIN)
            return {Status::notRunning, {}};
        const int left = remainingMs(deadline);
        if (left == 0)
            return {Status::notResponding, {}};
        ::poll(nullptr, 0, std::min(left, 5));
    }
    const std::optional<uid_t> uid = peerUid(fd.get());
    // A failed credential lookup yields nullopt, which never equals a uid, so it is refused and
    // reported as uid -1.
    if (uid != ::geteuid())
        return refusal(path + " is served by another user (uid " +
                       std::to_string(uid ? long(*uid) : -1L) + ")");

    std::string request = "quorvane1 ";
    request.append(command);
    request += '\n';
    std::string_view unsent = request;
    while (!unsent.empty()) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t n = ::send(fd.get(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
        if (n > 0)
            unsent.remove_prefix(size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno == EAGAIN && waitFor(fd.get(), POLLOUT, deadline))
            continue;
        else
            return {Status::notResponding, {}};
    }
    std::string reply;
    for (;;) {
        // The answer is the text before the first newline; any bytes after it are discarded.
        if (const size_t end = reply.find('\n'); end != std::string::npos) {
            reply.resize(end);
            return {Status::answered, std::move(reply)};
        }
        // More than 4 * maxLine bytes without a newline is treated as no answer.
        if (reply.size() > 4 * size_t(maxLine) || !waitFor(fd.get(), POLLIN, deadline))
            return {Status::notResponding, {}};
        char chunk[512];
        const ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return {Status::notResponding, {}}; // closed unanswered
        reply.append(chunk, size_t(n));
    }
}

// SO_PEERCRED gives the credentials of the process at the other end of a connected Unix socket.
std::optional<uid_t> peerUid(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return std::nullopt;
    return cred.uid;
}

} // namespace quorvane::InstanceClient
