#include "platform/linux/posix/LocalInstanceChannel.h"

#include "platform/UniqueFd.h"
#include "platform/linux/XdgPaths.h"
#include "platform/linux/posix/InstanceClient.h"
#include "platform/linux/posix/InstanceRequest.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr int kListenBacklog = 64;
// Connections taken per wake-up, so a flood cannot starve the rest of the program.
constexpr int kAcceptBurst = 64;
// How long the listener rests when it cannot take a connection for want of resources.
constexpr double kAcceptRetrySeconds = 0.1;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool socketAddress(const QString& path, sockaddr_un* addr) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() >= int(sizeof addr->sun_path))
        return false;
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// True when the peer has closed its end altogether: nobody waits for a reply any more.
// (A peer that only shut down its sending side still reads the reply.)
bool peerHasLeft(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

} // namespace

struct LocalInstanceChannel::Client {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
    QByteArray buffer;
    TimerHandle timeout;

    ~Client() {
        timeout.cancel();
        if (notifier) {
            // May be running its own signal right now: let the event loop delete it.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        if (fd >= 0)
            ::close(fd);
    }
};

LocalInstanceChannel::LocalInstanceChannel(MainQueue& queue, QString folder)
    : queue_(queue)
    , folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

LocalInstanceChannel::~LocalInstanceChannel() {
    closeServer();
}

QString LocalInstanceChannel::defaultFolder() {
    return QFile::decodeName(QByteArray::fromStdString(InstanceClient::defaultFolder()));
}

QString LocalInstanceChannel::socketPath() const {
    return folder_ + QStringLiteral("/instance.sock");
}

QString LocalInstanceChannel::lockPath() const {
    return folder_ + QStringLiteral("/instance.lock");
}

bool LocalInstanceChannel::listen(Handler handler, QString* error) {
    if (listenFd_ >= 0)
        return true;
    if (!XdgPaths::ensurePrivateDirectory(folder_, error))
        return false;
    int lockFd = -1;
    if (!takeLock(&lockFd, error))
        return false; // held by another instance (error empty), or the reason
    lockFd_ = lockFd;

    // We hold the lock: whatever socket file is there belongs to an instance that is gone.
    sockaddr_un addr{};
    if (!socketAddress(socketPath(), &addr)) {
        *error = QStringLiteral("%1 is too long for a socket").arg(socketPath());
        closeServer();
        return false;
    }
    const QByteArray path = QFile::encodeName(socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || (::unlink(path.constData()) != 0 && errno != ENOENT) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(socketPath(), systemError(errno));
        if (fd >= 0)
            ::close(fd);
        closeServer();
        return false;
    }
    listenFd_ = fd;
    spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    handler_ = std::move(handler);
    listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read);
    QObject::connect(listenNotifier_, &QSocketNotifier::activated, listenNotifier_,
                     [this] { acceptPending(); });
    return true;
}

// The lock file is removed by its holder at the end, so a lock taken on a file that was
// removed or replaced meanwhile does not count: that is checked after locking.
bool LocalInstanceChannel::takeLock(int* lockFd, QString* error) const {
    const QByteArray path = QFile::encodeName(lockPath());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            *error = QStringLiteral("cannot open %1: %2").arg(lockPath(), systemError(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK) {
                error->clear(); // another instance holds the channel
                return false;
            }
            *error = QStringLiteral("cannot lock %1: %2").arg(lockPath(), systemError(why));
            return false;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            *lockFd = fd;
            return true;
        }
        ::close(fd); // removed by an instance that just ended: take the new file
    }
    *error = QStringLiteral("cannot lock %1: it keeps changing").arg(lockPath());
    return false;
}

void LocalInstanceChannel::closeServer() {
    clients_.clear();
    if (listenNotifier_) {
        listenNotifier_->setEnabled(false);
        listenNotifier_->deleteLater();
        listenNotifier_ = nullptr;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
    if (spareFd_ >= 0) {
        ::close(spareFd_);
        spareFd_ = -1;
    }
    if (lockFd_ >= 0) {
        // Removed while still held, so no file of ours stays behind.
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(lockFd_);
        lockFd_ = -1;
    }
}

void LocalInstanceChannel::acceptPending() {
    for (int i = 0; i < kAcceptBurst; ++i) {
        if (!acceptOne())
            return;
    }
}

// Takes one pending connection; false when there is none (or none can be taken now).
bool LocalInstanceChannel::acceptOne() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case EAGAIN:
            return false;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            return true;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors: the oldest waiting client makes room; with none, the
            // spare descriptor lets us take the newcomer and close it.
            if (!clients_.empty()) {
                dropOldestClient();
                return true;
            }
            if (spareFd_ >= 0) {
                ::close(spareFd_);
                const int dropped = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (dropped >= 0)
                    ::close(dropped);
                spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (dropped >= 0)
                    return true;
            }
            break;
        default:
            break;
        }
        // Keep listening whatever happened, but give the system a moment.
        std::fprintf(stderr, "quorvane: cannot accept a command connection: %s\n",
                     std::strerror(errno));
        listenNotifier_->setEnabled(false);
        std::weak_ptr<bool> alive = alive_;
        queue_.after(kAcceptRetrySeconds, [alive, this] {
            if (alive.lock() && listenNotifier_)
                listenNotifier_->setEnabled(true);
        });
        return false;
    }
    const std::optional<uid_t> uid = InstanceClient::peerUid(fd);
    if (uid != ::geteuid()) {
        std::fprintf(stderr, "quorvane: refused a command from another user (uid %ld)\n",
                     uid ? long(*uid) : -1L);
        ::close(fd);
        return true;
    }
    if (int(clients_.size()) >= maxClients)
        dropOldestClient();

    auto client = std::make_unique<Client>();
    Client* raw = client.get();
    raw->fd = fd;
    raw->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(raw->notifier, &QSocketNotifier::activated, raw->notifier,
                     [this, raw] { readFrom(raw); });
    std::weak_ptr<bool> alive = alive_;
    raw->timeout = queue_.after(clientTimeoutSeconds, [alive, this, raw] {
        if (alive.lock())
            drop(raw);
    });
    clients_.push_back(std::move(client));
    return true;
}

void LocalInstanceChannel::readFrom(Client* client) {
    char chunk[512];
    for (;;) {
        const ssize_t n = ::recv(client->fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0) {
            drop(client);
            return;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                drop(client);
            return;
        }
        client->buffer.append(chunk, n);
        const InstanceRequest::Frame frame = InstanceRequest::frame(client->buffer, maxLine);
        if (frame.framing != InstanceRequest::Framing::incomplete) {
            answer(client, frame.line); // too long: an empty line, which is malformed
            return;
        }
    }
}

// Replies to one request line (empty: malformed) and closes the connection.
void LocalInstanceChannel::answer(Client* client, const QByteArray& line) {
    const std::optional<QString> command = InstanceRequest::command(line);
    // A copy that gave up waiting has already told its user the instance did not answer;
    // running its command now (a late "toggle") would surprise them.
    if (peerHasLeft(client->fd) &&
        !(command && runsWhenAbandoned_ && runsWhenAbandoned_(*command))) {
        std::fprintf(stderr, "quorvane: dropped a command whose sender stopped waiting\n");
        drop(client);
        return;
    }
    QString reply = QStringLiteral("error malformed request");
    if (command)
        reply = handler_ ? handler_(*command) : QStringLiteral("error not ready");
    const QByteArray bytes = InstanceRequest::replyLine(reply);
    // One short line fits the socket's buffer; a client that reads nothing loses it.
    [[maybe_unused]] const ssize_t n =
        ::send(client->fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    drop(client);
}

void LocalInstanceChannel::drop(Client* client) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (it->get() == client) {
            clients_.erase(it);
            return;
        }
    }
}

void LocalInstanceChannel::dropOldestClient() {
    if (!clients_.empty())
        clients_.pop_front();
}

InstanceReply LocalInstanceChannel::send(const QString& command, int timeoutMs) {
    using Status = InstanceClient::Answer::Status;
    const InstanceClient::Answer answer = InstanceClient::send(
        QFile::encodeName(folder_).toStdString(), command.toUtf8().toStdString(), timeoutMs);
    switch (answer.status) {
    case Status::answered:
        return {InstanceReply::Status::answered, QString::fromStdString(answer.text)};
    case Status::notRunning:
        return {InstanceReply::Status::notRunning, {}};
    case Status::notResponding:
        return {InstanceReply::Status::notResponding, {}};
    case Status::refused:
        break;
    }
    return {InstanceReply::Status::refused,
            QString::fromLocal8Bit(answer.text.data(), qsizetype(answer.text.size()))};
}

} // namespace quorvane
