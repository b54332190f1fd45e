#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <vector>

class QDBusMessage;

namespace quorvane {

// A keyboard session of the desktop portal's RemoteDesktop interface
// (org.freedesktop.portal.Desktop on the session bus): CreateSession, SelectDevices (the
// keyboard, kept until the user revokes it), Start (where the desktop asks the user), then key
// events by keysym. Every call is asynchronous; the answers come as Request.Response signals on
// the main thread's event loop, so nothing here ever waits for the user.
//
// The session is kept until the portal closes it or a call fails; then start() makes a new one.
// A refusal is kept for the life of this object: the user is not asked again on every paste.
// The restore token the portal returns is kept in a file of its own (mode 0600) and offered
// with the next session, so the desktop does not ask again where it supports that; it is never
// written to a message.
class RemoteDesktopPortal final : public QObject {
    Q_OBJECT
public:
    enum class State {
        idle,     // no session; start() makes one
        starting, // the portal is making one (perhaps while its dialog asks the user)
        started,  // keys can be sent
        refused,  // the user (or the desktop) said no; start() does nothing
    };

    struct KeysymEvent {
        int keysym = 0;
        bool pressed = false;
        bool operator==(const KeysymEvent&) const = default;
    };

    // bus carries the portal; tokenFile keeps the restore token between runs (empty: none is
    // kept). Nothing is sent until start().
    RemoteDesktopPortal(QDBusConnection bus, QString tokenFile);
    // Closes the session, without waiting for the portal.
    ~RemoteDesktopPortal() override;

    // True when some program owns the portal's name on bus or the bus can start one; false
    // when the bus does not answer.
    static bool isOffered(const QDBusConnection& bus);

    State state() const { return state_; }
    // True when a restore token from an earlier session is stored.
    bool hasRestoreToken() const { return !restoreToken_.isEmpty(); }
    // Begins making a session when there is none and the user has not refused; returns at once.
    // A failure is reported on stderr and leaves the state idle.
    void start();
    // Sends the events in order to the started session; false (nothing sent) without one. A
    // call the portal rejects later drops the session (reported on stderr).
    bool send(const std::vector<KeysymEvent>& events);

private slots:
    void onResponse(const QDBusMessage& message);
    void onSessionClosed(const QDBusMessage& message);

private:
    enum class Step { createSession, selectDevices, start };

    // Calls method on the RemoteDesktop interface with a fresh handle_token added to options
    // (the last argument), listening for its Response first.
    void request(Step step, const QString& method, QList<QVariant> arguments, QVariantMap options);
    void listenForResponse(const QString& path);
    void stopListeningForResponse();
    void started(const QVariantMap& results);
    // Back to idle (or refused), closing the session the portal made.
    void abandon(State next, const QString& why);
    void closeSession();
    void storeRestoreToken(const QString& token);
    QString newToken();

    QDBusConnection bus_;
    QString tokenFile_;
    QString restoreToken_;
    State state_ = State::idle;
    Step step_ = Step::createSession;
    QString requestPath_;    // the request whose Response is awaited; empty while none
    QString sessionPath_;    // the session the portal made; empty while none
    quint64 generation_ = 0; // a new session makes the answers of an older one stale
    quint64 tokens_ = 0;
};

} // namespace quorvane
