/*
 * Keeps one instance per user through a local socket. listen() prepares the private folder and
 * serves the socket. If the socket is already taken, it pings it to tell a live instance from a
 * dead one's leftover file. Each accepted connection must come from the same user; it gets one
 * reply line ("ok" for ping, else the handler's answer) and is then disconnected. send() is the
 * matching blocking client: one request line out, one reply line back.
 */
#include "platform/linux/LocalInstanceChannel.h"

#include "platform/linux/XdgPaths.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Every request line must start with this prefix. sizeof counts the terminating NUL, hence the -1
// when it is stripped.
constexpr char kPrefix[] = "quorvane1 ";
constexpr int kMaxLine = 256;

// Asks the kernel for the connected peer's credentials; a failed query counts as another user.
bool peerIsUs(QLocalSocket* socket) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred,
                     &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}

} // namespace

LocalInstanceChannel::LocalInstanceChannel(QString folder)
    : folder_(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

LocalInstanceChannel::~LocalInstanceChannel() {
    if (server_)
        server_->close(); // removes the socket file
}

// Prefers the per-user runtime folder. Without it, the folder is under /tmp and named by the
// effective uid, e.g. /tmp/quorvane-1000 for uid 1000.
QString LocalInstanceChannel::defaultFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QFile::decodeName(runtime) + QStringLiteral("/quorvane");
    return QStringLiteral("/tmp/quorvane-%1").arg(::geteuid());
}

QString LocalInstanceChannel::socketPath() const {
    return folder_ + QStringLiteral("/instance.sock");
}

bool LocalInstanceChannel::prepareFolder(QString* error) const {
    return XdgPaths::ensurePrivateDirectory(folder_, error);
}

bool LocalInstanceChannel::listen(Handler handler, QString* error) {
    if (!prepareFolder(error))
        return false;
    handler_ = std::move(handler);
    server_ = std::make_unique<QLocalServer>();
    // No socket options: with them Qt renames a fresh socket over an existing one,
    // which would steal the channel from a running instance. The folder's mode and
    // the peer check keep other users out.
    if (!server_->listen(socketPath())) {
        // A ping answered within 1000 ms means a live instance owns the socket. Returning false
        // with an empty error lets the caller tell this apart from a real failure.
        if (send(QStringLiteral("ping"), 1000)) {
            server_.reset();
            error->clear();
            return false; // someone is serving already
        }
        // A socket file left behind by an instance that died.
        QLocalServer::removeServer(socketPath());
        if (!server_->listen(socketPath())) {
            *error =
                QStringLiteral("Cannot listen on %1: %2").arg(socketPath(), server_->errorString());
            server_.reset();
            return false;
        }
    }
    // The connection's context is the server itself, so the slot goes away with server_. Every
    // pending connection is taken in one pass.
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection())
            serve(socket);
    });
    return true;
}

void LocalInstanceChannel::serve(QLocalSocket* socket) {
    // Each socket deletes itself once disconnected, which covers every path below that ends in
    // disconnectFromServer.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsUs(socket)) {
        std::fprintf(stderr, "quorvane: refused a command from another user\n");
        socket->abort();
        socket->deleteLater();
        return;
    }
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Waits until a whole line has arrived. More than kMaxLine bytes without a newline is
        // answered with an error rather than buffered further.
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine) {
                socket->write("error malformed request\n");
                socket->disconnectFromServer();
            }
            return;
        }
        const QByteArray line = socket->readLine(kMaxLine + 1).trimmed();
        QString reply;
        // A request without the prefix, or longer than kMaxLine, is refused. "quorvane1 ping"
        // yields the command "ping".
        if (!line.startsWith(kPrefix) || line.size() > kMaxLine) {
            reply = QStringLiteral("error malformed request");
        } else {
            const QString command = QString::fromUtf8(line.mid(int(sizeof kPrefix) - 1));
            if (command == QLatin1String("ping"))
                reply = QStringLiteral("ok");
            else
                reply = handler_ ? handler_(command) : QStringLiteral("error not ready");
        }
        // Newlines inside a reply become spaces, so a client that reads one line receives it
        // whole.
        socket->write(reply.toUtf8().replace('\n', ' ') + '\n');
        socket->flush();
        socket->disconnectFromServer();
    });
}

// Each wait (connect, write, each read) has its own timeoutMs, so the whole call may take longer
// than that. Any wait that runs out gives nullopt.
std::optional<QString> LocalInstanceChannel::send(const QString& command, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(QByteArray(kPrefix) + command.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
    return QString::fromUtf8(socket.readLine(kMaxLine + 1).trimmed());
}

} // namespace quorvane
