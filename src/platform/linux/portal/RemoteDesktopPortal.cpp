/*
 * Drives the desktop portal's RemoteDesktop handshake as a chain of asynchronous calls. request()
 * sends one step and listens on that request's path; onResponse() moves from createSession to
 * selectDevices to start, and started() marks the session usable. generation_ increases whenever a
 * session attempt ends or begins, so late replies from an older attempt are ignored. abandon() and
 * onSessionClosed() return the object to idle or refused. The restore token the portal gives is
 * written through a private temporary file.
 */
#include "platform/linux/portal/RemoteDesktopPortal.h"

#include "platform/WriteAll.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// These are the RemoteDesktop portal's device-type bit for the keyboard and its persist_mode value
// for keeping a grant until the user revokes it.
constexpr uint kKeyboard = 1;
constexpr uint kPersistUntilRevoked = 2;
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

// Indexed by the Step value, so the order of names must match the order of the Step enum.
const char* stepName(int step) {
    static const char* const names[] = {"CreateSession", "SelectDevices", "Start"};
    return names[step];
}

void warn(const QString& message) {
    std::fprintf(stderr, "quorvane: remote desktop portal: %s\n", qPrintable(message));
}

// D-Bus dictionaries inside variants often arrive as a QDBusArgument that must be demarshalled;
// other values are read as a plain map.
QVariantMap asMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QString asPath(const QVariant& value) {
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// An empty file name or an unreadable file means no token. The read is capped at 4096 bytes, and
// trimming drops the newline that storeRestoreToken writes.
QString readToken(const QString& file) {
    if (file.isEmpty())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096)).trimmed();
}

// Writes content to path through a private temporary file renamed over it; false (with the
// reason) on failure, leaving no temporary file behind.
bool writePrivateFile(const QString& path, const QByteArray& content, QString* error) {
    // The temporary file is path plus ".new". A leftover one is unlinked first, so that O_EXCL
    // with mode 0600 creates a new owner-only file instead of failing on the old one.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(QFile::decodeName(temporary), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const bool complete = writeAll(fd, content) && ::fsync(fd) == 0;
    // errno is kept before close() can change it. When writing succeeded but rename fails, the
    // rename's errno is reported instead.
    const int savedErrno = errno;
    ::close(fd);
    if (!complete || ::rename(temporary.constData(), target.constData()) != 0) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(complete ? errno : savedErrno)));
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

} // namespace

// The token is read once here; afterwards only storeRestoreToken changes it.
RemoteDesktopPortal::RemoteDesktopPortal(QDBusConnection bus, QString tokenFile)
    : bus_(std::move(bus))
    , tokenFile_(std::move(tokenFile))
    , restoreToken_(readToken(tokenFile_)) {}

RemoteDesktopPortal::~RemoteDesktopPortal() {
    closeSession();
}

bool RemoteDesktopPortal::isOffered(const QDBusConnection& bus) {
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    // A name that is already owned answers at once; otherwise the bus's list of activatable
    // services decides.
    const QDBusReply<bool> owned = daemon->isServiceRegistered(kService);
    if (owned.isValid() && owned.value())
        return true;
    // Not running yet, but the bus starts it on the first call.
    const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kService);
}

// Only idle starts a new session: starting, started and refused all return here. Raising
// generation_ makes any reply still pending from an earlier attempt stale.
void RemoteDesktopPortal::start() {
    if (state_ != State::idle)
        return;
    if (!bus_.isConnected()) {
        warn(QStringLiteral("no session bus"));
        return;
    }
    state_ = State::starting;
    ++generation_;
    request(Step::createSession, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), newToken()}});
}

// Each event becomes its own asynchronous NotifyKeyboardKeysym call, queued in order on one
// connection. True means the calls were queued, not that the portal accepted them.
bool RemoteDesktopPortal::send(const std::vector<KeysymEvent>& events) {
    if (state_ != State::started || events.empty())
        return false;
    const quint64 generation = generation_;
    for (const KeysymEvent& event : events) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop,
                                                           QStringLiteral("NotifyKeyboardKeysym"));
        call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap{} << event.keysym
             << uint(event.pressed ? 1 : 0);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, generation, event](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    // Only the first failure in a batch abandons the session: abandon raises
                    // generation_, so the failures that follow are ignored.
                    if (!w->isError() || generation != generation_ || state_ != State::started)
                        return;
                    abandon(State::idle, QStringLiteral("NotifyKeyboardKeysym (keysym 0x%1, %2) "
                                                        "failed: %3: %4")
                                             .arg(event.keysym, 0, 16)
                                             .arg(event.pressed ? "press" : "release")
                                             .arg(w->error().name(), w->error().message()));
                });
    }
    return true;
}

QString RemoteDesktopPortal::newToken() {
    // A per-object counter plus 8 random hex digits, for example "quorvane_3_0a1b2c3d".
    return QStringLiteral("quorvane_%1_%2")
        .arg(++tokens_)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

void RemoteDesktopPortal::request(Step step, const QString& method, QList<QVariant> arguments,
                                  QVariantMap options) {
    // step_ is set before sending, so the Response that arrives for this request is handled as
    // this step.
    step_ = step;
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The portal names the request after our unique name and the token; listening before the
    // call means a quick answer is not missed.
    QString sender = bus_.baseService();
    // The portal builds the request path from the caller's unique name without its leading colon
    // and with dots as underscores, so ":1.42" becomes "1_42".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    listenForResponse(kObject + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop, method);
    arguments << options;
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    const quint64 generation = generation_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation, step](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // Replies for an abandoned attempt, or for a step that has already been passed,
                // are dropped.
                if (generation != generation_ || state_ != State::starting || step != step_)
                    return;
                const QDBusPendingReply<QDBusObjectPath> reply = *w;
                if (reply.isError()) {
                    abandon(State::idle, QStringLiteral("%1 failed: %2: %3")
                                             .arg(stepName(int(step)), reply.error().name(),
                                                  reply.error().message()));
                    return;
                }
                // An older portal may name the request its own way.
                const QString path = reply.value().path();
                // When the returned path differs from the predicted one, listening moves to the
                // returned path.
                if (path != requestPath_)
                    listenForResponse(path);
            });
}

void RemoteDesktopPortal::listenForResponse(const QString& path) {
    stopListeningForResponse();
    requestPath_ = path;
    bus_.connect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                 SLOT(onResponse(QDBusMessage)));
}

void RemoteDesktopPortal::stopListeningForResponse() {
    if (requestPath_.isEmpty())
        return;
    bus_.disconnect(kService, requestPath_, kRequest, QStringLiteral("Response"), this,
                    SLOT(onResponse(QDBusMessage)));
    requestPath_.clear();
}

void RemoteDesktopPortal::onResponse(const QDBusMessage& message) {
    if (state_ != State::starting || message.path() != requestPath_)
        return;
    // Listening stops before acting, because the next request listens on a new path.
    stopListeningForResponse();
    const QList<QVariant> arguments = message.arguments();
    // A missing argument reads as 0, which equals success; that is why the argument count is
    // checked as well.
    const uint response = arguments.value(0).toUInt();
    const QVariantMap results = asMap(arguments.value(1));
    // Any result other than success, including a cancellation, becomes refused, so later calls to
    // start() do nothing.
    if (arguments.size() < 2 || response != kResponseSuccess) {
        abandon(State::refused,
                QStringLiteral("%1 was not allowed (%2); text is left on the clipboard")
                    .arg(stepName(int(step_)), response == kResponseCancelled
                                                   ? QStringLiteral("the user said no")
                                                   : QStringLiteral("response %1").arg(response)));
        return;
    }
    switch (step_) {
    case Step::createSession: {
        sessionPath_ = asPath(results.value(QStringLiteral("session_handle")));
        if (sessionPath_.isEmpty()) {
            abandon(State::idle, QStringLiteral("CreateSession returned no session_handle"));
            return;
        }
        // Watching Closed lets a session that the portal ends return this object to idle.
        bus_.connect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QDBusMessage)));
        QVariantMap options{{QStringLiteral("types"), kKeyboard},
                            {QStringLiteral("persist_mode"), kPersistUntilRevoked}};
        if (!restoreToken_.isEmpty())
            options.insert(QStringLiteral("restore_token"), restoreToken_);
        request(Step::selectDevices, QStringLiteral("SelectDevices"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, options);
        return;
    }
    case Step::selectDevices:
        // Start takes the session and a parent-window identifier, which is left empty here.
        request(Step::start, QStringLiteral("Start"),
                {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {});
        return;
    case Step::start:
        started(results);
        return;
    }
}

void RemoteDesktopPortal::started(const QVariantMap& results) {
    const QVariant devices = results.value(QStringLiteral("devices"));
    // A missing devices entry is accepted. A present one without the keyboard bit is refused; for
    // example, devices 2 gives 2 & 1 = 0.
    if (devices.isValid() && !(devices.toUInt() & kKeyboard)) {
        abandon(State::refused,
                QStringLiteral("Start granted no keyboard (devices %1)").arg(devices.toUInt()));
        return;
    }
    // A token serves once: the one given now replaces the one offered.
    storeRestoreToken(results.value(QStringLiteral("restore_token")).toString());
    state_ = State::started;
}

// Closing by the portal leads to idle rather than refused, so the next start() makes a new
// session.
void RemoteDesktopPortal::onSessionClosed(const QDBusMessage& message) {
    if (message.path() != sessionPath_)
        return;
    bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QDBusMessage)));
    sessionPath_.clear();
    stopListeningForResponse();
    ++generation_;
    state_ = State::idle;
}

// The order is: stop listening, close the session, then raise generation_, so no earlier reply or
// signal can act after this.
void RemoteDesktopPortal::abandon(State next, const QString& why) {
    warn(why);
    stopListeningForResponse();
    closeSession();
    ++generation_;
    state_ = next;
}

void RemoteDesktopPortal::closeSession() {
    if (sessionPath_.isEmpty())
        return;
    bus_.disconnect(kService, sessionPath_, kSession, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QDBusMessage)));
    // Sent without waiting: the portal also closes it when our connection goes.
    bus_.send(
        QDBusMessage::createMethodCall(kService, sessionPath_, kSession, QStringLiteral("Close")));
    sessionPath_.clear();
}

// An unchanged token is not rewritten. With no token file, the token is kept only in memory.
void RemoteDesktopPortal::storeRestoreToken(const QString& token) {
    if (token == restoreToken_)
        return;
    restoreToken_ = token;
    if (tokenFile_.isEmpty())
        return;
    if (token.isEmpty()) {
        QFile::remove(tokenFile_);
        return;
    }
    QString error;
    if (!writePrivateFile(tokenFile_, token.toUtf8() + '\n', &error))
        warn(QStringLiteral("cannot keep the restore token: %1").arg(error));
}

} // namespace quorvane
