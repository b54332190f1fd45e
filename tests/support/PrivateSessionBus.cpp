/*
 * Runs a dbus-daemon of its own for one test, listening in the temporary folder and letting any
 * client own or call any name. The constructor writes that config, starts the daemon, reads the
 * address it prints on standard output and opens a named connection to it; a failure leaves a
 * message in error_ and the address empty. environment() hands the address to child processes, and
 * startOwner launches a program on the bus and waits until it owns a name. The destructor stops
 * those programs before disconnecting and stopping the daemon.
 */
#include "PrivateSessionBus.h"

#include "WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QFile>
#include <QUuid>

namespace quorvane::test {

PrivateSessionBus::PrivateSessionBus() {
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    // No <servicedir>: nothing is activated behind the test's back.
    file.write(QStringLiteral("<busconfig><type>session</type>"
                              "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                              "</busconfig>\n")
                   .arg(dir_.path())
                   .toUtf8());
    file.close();
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                   QStringLiteral("--config-file=") + config});
    if (!daemon_.waitForStarted(5000)) {
        error_ = QStringLiteral("dbus-daemon did not start: %1").arg(daemon_.errorString());
        return;
    }
    // Stops waiting when the address line arrives or the daemon has exited; a timeout falls
    // through to the empty-address check below.
    waitUntil([this] { return daemon_.canReadLine() || daemon_.state() != QProcess::Running; },
              10000);
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address.isEmpty()) {
        error_ = QStringLiteral("dbus-daemon gave no address: %1")
                     .arg(QString::fromUtf8(daemon_.readAllStandardError()));
        return;
    }
    address_ = address;
    // A fresh UUID names the connection so several buses in one process never share one.
    connectionName_ = QStringLiteral("quorvane-test-") + QUuid::createUuid().toString();
    QDBusConnection::connectToBus(address_, connectionName_);
}

PrivateSessionBus::~PrivateSessionBus() {
    // Programs are stopped first, each getting 3 s to exit after terminate before being killed.
    for (auto& program : programs_) {
        program->terminate();
        if (!program->waitForFinished(3000))
            program->kill();
        program->waitForFinished(3000);
    }
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000))
            daemon_.kill();
        daemon_.waitForFinished(3000);
    }
}

QDBusConnection PrivateSessionBus::connection() const {
    return QDBusConnection(connectionName_);
}

QProcessEnvironment PrivateSessionBus::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
}

bool PrivateSessionBus::isOwned(const QString& name) const {
    QDBusConnectionInterface* bus = connection().interface();
    // False when the connection gives no bus interface.
    return bus && bus->isServiceRegistered(name).value();
}

QProcess* PrivateSessionBus::startOwner(const QString& program, const QStringList& arguments,
                                        const QString& name, const QProcessEnvironment& extra) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    // The extra variables override inherited ones, the bus address included.
    env.insert(extra);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(5000)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
        return nullptr;
    }
    QProcess* started = process.get();
    // The process is kept before waiting, so the destructor stops it even when it never takes the
    // name.
    programs_.push_back(std::move(process));
    // waitUntil's default timeout applies; the second isOwned tells a program that exited apart
    // from one that took the name.
    if (!waitUntil([&] { return isOwned(name) || started->state() != QProcess::Running; }) ||
        !isOwned(name)) {
        error_ = QStringLiteral("%1 did not take %2: %3")
                     .arg(program, name, QString::fromUtf8(started->readAll()));
        return nullptr;
    }
    return started;
}

} // namespace quorvane::test
