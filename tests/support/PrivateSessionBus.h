#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace quorvane::test {

// A D-Bus session bus of one test's own, without service activation (a name is owned only by
// a program the test started), and programs started on it.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    // False (with the daemon's output in errorText()) when the bus did not come up.
    bool isRunning() const { return !address_.isEmpty(); }
    QString errorText() const { return error_; }
    QString address() const { return address_; }
    // A connection of this process to the bus.
    QDBusConnection connection() const;
    // The environment for a program on this bus.
    QProcessEnvironment environment() const;

    // Starts program on the bus and waits until it owns `name`; the process, or null (with the
    // reason in errorText()) when it did not within 10 s. It ends with the bus.
    QProcess* startOwner(const QString& program, const QStringList& arguments, const QString& name,
                         const QProcessEnvironment& extra = {});
    // True while some connection owns name.
    bool isOwned(const QString& name) const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString connectionName_;
    QString error_;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

} // namespace quorvane::test
