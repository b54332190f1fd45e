#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace quorvane::test {

// The desktop portal's RemoteDesktop interface as far as a keyboard session goes, served on a
// connection of its own to a test's bus under the portal's name. Every call is answered at
// once and its result follows as the Request's Response signal, to the caller only, as the
// portal does; Start is answered as the test says (the user's choice in the dialog). Key
// events are recorded, not pressed.
class FakeRemoteDesktopPortal final : public QDBusVirtualObject {
public:
    struct Key {
        QString session;
        int keysym = 0;
        uint state = 0;
        bool operator==(const Key&) const = default;
    };

    // Connects to the bus at address and takes the portal's name; ok() tells whether it did.
    explicit FakeRemoteDesktopPortal(const QString& address);
    ~FakeRemoteDesktopPortal() override;
    bool ok() const { return registered_; }

    // The user's answer to Start: the Response code and the devices granted.
    uint startResponse = 0;
    uint grantedDevices = 1;
    // Start waits for answerStart() (the dialog stays up).
    bool holdStart = false;
    // NotifyKeyboardKeysym fails (the compositor dropped the session).
    bool failKeys = false;

    void answerStart();
    // The portal closes the session (the user stopped it in the desktop's indicator).
    void closeSession(const QString& session);

    // What happened.
    std::vector<QVariantMap> selectOptions; // per SelectDevices call
    int sessionsCreated = 0;
    int starts = 0;
    std::vector<QString> sessionsClosedByClient;
    std::vector<Key> keys;
    QString lastSession;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QDBusMessage& call, const QString& token, uint response,
                 const QVariantMap& results);

    QString connectionName_;
    bool registered_ = false;
    std::optional<QDBusMessage> heldStart_;
    QString heldToken_;
    int tokensIssued_ = 0;
};

} // namespace quorvane::test
