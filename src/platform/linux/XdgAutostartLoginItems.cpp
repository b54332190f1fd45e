/*
 * Turns start-at-login on and off by writing or deleting one XDG autostart desktop file. By
 * default it lives in the autostart subfolder of the user's generic config location. Registering
 * creates the folder and writes the whole entry through a QSaveFile, so an existing file is
 * replaced only when the commit succeeds.
 */
#include "platform/linux/XdgAutostartLoginItems.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvane {

XdgAutostartLoginItems::XdgAutostartLoginItems(QString executablePath, QString autostartFolder)
    : executable_(std::move(executablePath))
    , folder_(std::move(autostartFolder)) {
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/autostart");
}

QString XdgAutostartLoginItems::desktopFilePath() const {
    return folder_ + QStringLiteral("/quorvane.desktop");
}

bool XdgAutostartLoginItems::registerMainApp(QString* error) {
    // The desktop entry format is line-based, so a path containing a newline is refused along with
    // an empty one. error must be non-null on every failure path here.
    if (executable_.isEmpty() || executable_.contains(QLatin1Char('\n'))) {
        *error = QStringLiteral("Cannot register \"%1\" as a login item").arg(executable_);
        return false;
    }
    if (!QDir().mkpath(folder_)) {
        *error = QStringLiteral("Cannot create %1").arg(folder_);
        return false;
    }
    QSaveFile file(desktopFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write %1: %2").arg(desktopFilePath(), file.errorString());
        return false;
    }
    // The launcher entry's text, naming this program's path, with the autostart switch.
    const QString entry =
        DesktopEntry{executable_, QStringLiteral("quorvane"), /*autostart=*/true}.text();
    file.write(entry.toUtf8());
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(desktopFilePath(), file.errorString());
        return false;
    }
    return true;
}

bool XdgAutostartLoginItems::unregisterMainApp(QString* error) {
    QFile file(desktopFilePath());
    // A file that is already gone counts as success, so unregistering twice still returns true.
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("Cannot remove %1: %2").arg(desktopFilePath(), file.errorString());
    return false;
}

} // namespace quorvane
