/*
 * Starts a private kwin_wayland under dbus-run-session so KWin and its services get a bus of their
 * own, and talks to it through that bus. The constructor copies the installed binary into a
 * temporary folder, writes optional window rules into a config folder that XDG_CONFIG_HOME points
 * at, and launches a shell that records the bus address and its own pid into files before exec-ing
 * KWin. It then waits until the Wayland socket and the bus file exist or the session dies;
 * running_ is true only when the process is still up afterwards. The destructor signals KWin by
 * that pid, and activateWindow loads a generated script over the bus.
 */
#include "KWinTestServer.h"

#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <csignal>

namespace quorvane::test {

namespace {

const QString kInstalled = QStringLiteral("/usr/bin/kwin_wayland");

// Gives an empty string for a missing or unreadable file, which the wait below treats as not
// written yet.
QString readTrimmed(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

bool KWinTestServer::isInstalled() {
    return QFileInfo(kInstalled).isExecutable();
}

KWinTestServer::KWinTestServer(bool withFakeInput, const QString& windowRules) {
    const QString binary = dir_.filePath(QStringLiteral("kwin_wayland"));
    // Each early return leaves running_ false, so isRunning() reports the failure.
    if (!QFile::copy(kInstalled, binary))
        return;
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A random 12-character suffix keeps the sockets of servers in parallel tests apart.
    socket_ =
        QStringLiteral("quorvane-kwin-") + QUuid::createUuid().toString(QUuid::Id128).left(12);

    const QString config = dir_.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    if (!windowRules.isEmpty()) {
        QFile rules(config + QStringLiteral("/kwinrulesrc"));
        if (!rules.open(QIODevice::WriteOnly) || rules.write(windowRules.toUtf8()) < 0)
            return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // QPainter compositing: without a GPU, OpenGL would run on the CPU (llvmpipe) and take
    // time from the tests beside it.
    env.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
    // Clearing display and bus variables keeps KWin off the outer desktop and session;
    // dbus-run-session then supplies its own bus address.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (withFakeInput)
        env.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    session_.setProcessEnvironment(env);
    session_.setProcessChannelMode(QProcess::MergedChannels);
    session_.setStandardOutputFile(dir_.filePath(QStringLiteral("kwin.log")));
    // The shell writes the bus address and becomes KWin, so its process id is KWin's.
    const QString script =
        QStringLiteral("echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$1/bus\"; echo $$ > \"$1/pid\"; "
                       "exec \"$1/kwin_wayland\" --virtual --socket \"$2\" --width 1280 "
                       "--height 720 --no-lockscreen");
    // The script sees the temporary folder as $1 and the socket name as $2; the lone "sh" argument
    // fills $0.
    session_.start(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                    QStringLiteral("sh"), dir_.path(), socket_});
    if (!session_.waitForStarted(5000))
        return;
    // The socket file appearing under XDG_RUNTIME_DIR is what the wait takes as KWin being ready.
    const QString socketPath = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(socket_);
    running_ = waitUntil(
                   [&] {
                       // Stops waiting early when the session exits, so a crashing KWin costs no
                       // 20 s timeout; the state check after the wait tells that case apart from
                       // success.
                       return session_.state() != QProcess::Running ||
                              (QFile::exists(socketPath) &&
                               !readTrimmed(dir_.filePath(QStringLiteral("bus"))).isEmpty());
                   },
                   20000) &&
               session_.state() == QProcess::Running;
    busAddress_ = readTrimmed(dir_.filePath(QStringLiteral("bus")));
    // toLongLong gives 0 for an empty or malformed pid file, and the destructor sends no signal
    // for 0.
    kwinPid_ = readTrimmed(dir_.filePath(QStringLiteral("pid"))).toLongLong();
}

KWinTestServer::~KWinTestServer() {
    // Ending KWin ends the session, which ends its bus.
    if (kwinPid_ > 0)
        ::kill(static_cast<pid_t>(kwinPid_), SIGTERM);
    // If the session does not end within 5 s of SIGTERM, KWin and the session wrapper are both
    // killed outright.
    if (session_.state() != QProcess::NotRunning && !session_.waitForFinished(5000)) {
        if (kwinPid_ > 0)
            ::kill(static_cast<pid_t>(kwinPid_), SIGKILL);
        session_.kill();
        session_.waitForFinished(3000);
    }
}

QString KWinTestServer::errorText() const {
    return QStringLiteral("KWin on %1 did not come up:\n%2")
        .arg(socket_, readTrimmed(dir_.filePath(QStringLiteral("kwin.log"))));
}

} // namespace quorvane::test

namespace quorvane::test {

bool KWinTestServer::activateWindow(const QString& title) {
    // The counter gives each call its own script name and file, so repeated calls never reuse one.
    const QString name = QStringLiteral("quorvane-activate-%1").arg(++scripts_);
    const QString path = dir_.filePath(name + QStringLiteral(".js"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return false;
    QString quoted = title;
    // Backslashes are escaped before quotes so the backslashes added for quotes are not doubled
    // again; the title say "hi" becomes say \"hi\" inside the JavaScript string.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    script.write(QStringLiteral("const clients = workspace.clientList();\n"
                                "for (let i = 0; i < clients.length; ++i) {\n"
                                "    if (clients[i].caption.indexOf(\"%1\") >= 0) {\n"
                                "        workspace.activeClient = clients[i];\n"
                                "        break;\n"
                                "    }\n"
                                "}\n")
                     .arg(quoted)
                     .toUtf8());
    script.close();

    // A connection name unique to this call and this server keeps several servers and calls in one
    // process apart.
    const QString connectionName = QStringLiteral("kwin-script-") + name + socket_;
    bool ran = false;
    {
        // Scoping the connection object releases it before disconnectFromBus removes the named
        // connection.
        QDBusConnection bus = QDBusConnection::connectToBus(busAddress_, connectionName);
        auto call = [&](const QString& objectPath, const QString& interface, const QString& method,
                        const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"),
                                                                  objectPath, interface, method);
            message.setArguments(arguments);
            // Each call blocks for up to 5 s; a timeout or failure comes back as an error message,
            // which the type checks below catch.
            return bus.call(message, QDBus::Block, 5000);
        };
        const QDBusMessage loaded =
            call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                 QStringLiteral("loadScript"), {path, name});
        // Start runs only for a script that loaded; unloading follows whether or not start
        // succeeded, and its result is ignored.
        if (loaded.type() == QDBusMessage::ReplyMessage) {
            const QDBusMessage started =
                call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                     QStringLiteral("start"), {});
            ran = started.type() == QDBusMessage::ReplyMessage;
            call(QStringLiteral("/Scripting"), QStringLiteral("org.kde.kwin.Scripting"),
                 QStringLiteral("unloadScript"), {name});
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return ran;
}

} // namespace quorvane::test
