#pragma once

#include "platform/InstanceChannel.h"

#include <QObject>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace quorvane {

// InstanceChannel on a local socket in a folder only this user can enter
// ($XDG_RUNTIME_DIR/quorvane, else /tmp/quorvane-UID, both mode 0700). Every
// connection's peer must run as our own user; others are closed unanswered.
// A request is one line "quorvane1 COMMAND\n"; the reply is one line.
class LocalInstanceChannel final : public InstanceChannel {
public:
    // folder empty: the default folder above.
    explicit LocalInstanceChannel(QString folder = {});
    ~LocalInstanceChannel() override;

    bool listen(Handler handler, QString* error) override;
    std::optional<QString> send(const QString& command, int timeoutMs) override;

    QString socketPath() const;
    static QString defaultFolder();

private:
    void serve(QLocalSocket* socket);
    bool prepareFolder(QString* error) const;

    QString folder_;
    Handler handler_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace quorvane
