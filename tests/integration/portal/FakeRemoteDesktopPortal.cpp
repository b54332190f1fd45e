/*
 * Stands in for the desktop portal's RemoteDesktop and Session interfaces as a virtual object on a
 * private named connection, so the client under test reaches it over a real bus. handleMessage
 * routes each call. CreateSession, SelectDevices and Start get an immediate reply carrying a
 * request path, then a Response signal aimed at the caller, both built by respond(). Key
 * notifications and the client's Close calls are only recorded in public fields. Every Start is
 * kept in heldStart_ and heldToken_, and answerStart() consumes it, at once or later when
 * holdStart is set; without a held Start it does nothing.
 */
#include "FakeRemoteDesktopPortal.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QUuid>

namespace quorvane::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Options arrive as a{sv}: a variant read off the bus holds a QDBusArgument that has to be
// demarshalled, while a map built locally converts directly.
QVariantMap asMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// The caller's unique name as the portal writes it in object paths: ":1.42" is "1_42".
QString senderElement(const QDBusMessage& call) {
    return call.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
}

} // namespace

FakeRemoteDesktopPortal::FakeRemoteDesktopPortal(const QString& address)
    : connectionName_(QStringLiteral("fake-portal-") + QUuid::createUuid().toString()) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName_);
    // registered_ is true only when connecting, taking the well-known name and registering the
    // object all succeeded; SubPath also routes calls on paths below kObject, such as session
    // objects, to this object.
    registered_ = bus.isConnected() && bus.registerService(kService) &&
                  bus.registerVirtualObject(kObject, this, QDBusConnection::SubPath);
}

// Unregisters the object, gives up the name and disconnects, so the next instance on the same bus
// can take the name again.
FakeRemoteDesktopPortal::~FakeRemoteDesktopPortal() {
    QDBusConnection bus(connectionName_);
    bus.unregisterObject(kObject, QDBusConnection::UnregisterTree);
    bus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(connectionName_);
}

// An empty string, so anything that introspects these paths learns nothing about their interfaces.
QString FakeRemoteDesktopPortal::introspect(const QString&) const {
    return {};
}

void FakeRemoteDesktopPortal::respond(const QDBusMessage& call, const QString& token, uint response,
                                      const QVariantMap& results) {
    QDBusConnection bus(connectionName_);
    // The reply and the later Response both name this Request path, built from the caller's
    // element and its handle_token.
    const QString request =
        kObject + QStringLiteral("/request/") + senderElement(call) + QLatin1Char('/') + token;
    bus.send(call.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // A targeted signal goes only to the calling connection, not to every listener on the bus.
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        call.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    // Response carries the code (0 for success) followed by the results map.
    signal << response << results;
    bus.send(signal);
}

bool FakeRemoteDesktopPortal::handleMessage(const QDBusMessage& message,
                                            const QDBusConnection& connection) {
    const QList<QVariant> args = message.arguments();
    // Close is matched on interface and member only, before the path check, because sessions live
    // on paths below kObject; each one is recorded and acknowledged.
    if (message.interface() == kSession && message.member() == QLatin1String("Close")) {
        sessionsClosedByClient.push_back(message.path());
        connection.send(message.createReply());
        return true;
    }
    // Anything else off the main object's RemoteDesktop interface is left unhandled.
    if (message.path() != kObject || message.interface() != kRemoteDesktop)
        return false;
    const QString method = message.member();
    if (method == QLatin1String("CreateSession")) {
        const QVariantMap options = asMap(args.value(0));
        ++sessionsCreated;
        // For caller ":1.42" and session_handle_token "s1" this gives
        // "/org/freedesktop/portal/desktop/session/1_42/s1".
        lastSession = kObject + QStringLiteral("/session/") + senderElement(message) +
                      QLatin1Char('/') +
                      options.value(QStringLiteral("session_handle_token")).toString();
        // The portal gives the session handle as a string.
        respond(message, options.value(QStringLiteral("handle_token")).toString(), 0,
                {{QStringLiteral("session_handle"), lastSession}});
        return true;
    }
    if (method == QLatin1String("SelectDevices")) {
        // SelectDevices takes the session handle first and its options second.
        const QVariantMap options = asMap(args.value(1));
        selectOptions.push_back(options);
        respond(message, options.value(QStringLiteral("handle_token")).toString(), 0, {});
        return true;
    }
    if (method == QLatin1String("Start")) {
        ++starts;
        // Kept even when answered at once, because answerStart() reads the call and its token from
        // these members.
        heldStart_ = message;
        // Start's options are its third argument.
        heldToken_ = asMap(args.value(2)).value(QStringLiteral("handle_token")).toString();
        if (holdStart) {
            // The reply comes at once; the Response only when the user has chosen.
            QDBusConnection(connectionName_)
                .send(message.createReply(QVariant::fromValue(
                    QDBusObjectPath(kObject + QStringLiteral("/request/") + senderElement(message) +
                                    QLatin1Char('/') + heldToken_))));
            return true;
        }
        // Without holding, answerStart() sends the reply and the Response together through
        // respond().
        answerStart();
        return true;
    }
    if (method == QLatin1String("NotifyKeyboardKeysym")) {
        // With failKeys set, the call gets an error reply and nothing is recorded.
        if (failKeys) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("gone")));
            return true;
        }
        // Records the session path, the keysym (argument 2) and the press state (argument 3, 1
        // press and 0 release); argument 1 is not read.
        keys.push_back({args.value(0).value<QDBusObjectPath>().path(), args.value(2).toInt(),
                        args.value(3).toUInt()});
        connection.send(message.createReply());
        return true;
    }
    return false;
}

void FakeRemoteDesktopPortal::answerStart() {
    // Only the first call after a Start answers it; the held call is cleared before anything is
    // sent, so repeated calls are no-ops.
    if (!heldStart_)
        return;
    const QDBusMessage call = *heldStart_;
    heldStart_.reset();
    QVariantMap results;
    // Devices and a restore token go out only on success; tokens count up per instance, so the
    // first is "token-1" and the next "token-2".
    if (startResponse == 0) {
        results.insert(QStringLiteral("devices"), grantedDevices);
        results.insert(QStringLiteral("restore_token"),
                       QStringLiteral("token-%1").arg(++tokensIssued_));
    }
    QDBusConnection bus(connectionName_);
    // When holding, the reply already went out from handleMessage, so only the Response signal is
    // sent here.
    if (holdStart) {
        const QString request = kObject + QStringLiteral("/request/") + senderElement(call) +
                                QLatin1Char('/') + heldToken_;
        QDBusMessage signal = QDBusMessage::createTargetedSignal(
            call.service(), request, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        signal << startResponse << results;
        bus.send(signal);
        return;
    }
    respond(call, heldToken_, startResponse, results);
}

void FakeRemoteDesktopPortal::closeSession(const QString& session) {
    // Unlike Response, Closed is broadcast on the session path, with an empty details map.
    QDBusMessage signal = QDBusMessage::createSignal(session, kSession, QStringLiteral("Closed"));
    signal << QVariantMap{};
    QDBusConnection(connectionName_).send(signal);
}

} // namespace quorvane::test
