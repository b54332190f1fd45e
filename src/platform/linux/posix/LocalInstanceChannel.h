#pragma once

#include "platform/InstanceChannel.h"
#include "platform/MainQueue.h"
#include "platform/linux/posix/InstanceClient.h"

#include <QByteArray>
#include <list>
#include <memory>

class QSocketNotifier;

namespace quorvane {

// InstanceChannel on a local socket in a folder only this user can enter
// ($XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-UID, both mode 0700 and owned by us;
// any other folder is refused). The running instance holds an exclusive flock on
// "instance.lock" in that folder for its whole life; only the holder creates or replaces
// "instance.sock", and it removes both when it ends. Both ends check that the peer runs
// as our own user.
// A request is one line "quorvane1 COMMAND\n" of at most maxLine bytes; the reply is one
// line. A client that sends no full line within clientTimeoutSeconds is closed; at most
// maxClients are served at once, and a newcomer beyond that closes the oldest.
class LocalInstanceChannel final : public InstanceChannel {
public:
    static constexpr int maxLine = InstanceClient::maxLine;
    static constexpr int maxClients = 32;
    static constexpr double clientTimeoutSeconds = 2.0;

    // queue: where the client timeouts run. folder empty: the default folder above.
    explicit LocalInstanceChannel(MainQueue& queue, QString folder = {});
    ~LocalInstanceChannel() override;
    LocalInstanceChannel(const LocalInstanceChannel&) = delete;
    LocalInstanceChannel& operator=(const LocalInstanceChannel&) = delete;

    bool listen(Handler handler, QString* error) override;
    InstanceReply send(const QString& command, int timeoutMs) override;
    // The commands still run when their sender has gone before they were read (it gave
    // up waiting and told its user so); all others are dropped then. Default: none.
    void setRunsWhenAbandoned(std::function<bool(const QString& command)> runs) {
        runsWhenAbandoned_ = std::move(runs);
    }

    QString folder() const { return folder_; }
    QString socketPath() const;
    QString lockPath() const;
    // Clients connected and not yet answered or closed.
    int clientCount() const { return int(clients_.size()); }
    static QString defaultFolder();

private:
    struct Client;
    void acceptPending();
    bool acceptOne();
    void readFrom(Client* client);
    void answer(Client* client, const QByteArray& line);
    void drop(Client* client);
    void dropOldestClient();
    void closeServer();
    bool takeLock(int* lockFd, QString* error) const;

    MainQueue& queue_;
    QString folder_;
    Handler handler_;
    std::function<bool(const QString&)> runsWhenAbandoned_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int spareFd_ = -1; // given up to accept-and-close a connection when out of descriptors
    QSocketNotifier* listenNotifier_ = nullptr;
    std::list<std::unique_ptr<Client>> clients_; // oldest first
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorvane
