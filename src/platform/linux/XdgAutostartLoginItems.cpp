#include "platform/linux/XdgAutostartLoginItems.h"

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

QString XdgAutostartLoginItems::quoteExec(const QString& path) {
    // Inside double quotes, ", `, $ and \ are escaped with a backslash; the desktop
    // entry's string escaping then doubles every backslash once more.
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool XdgAutostartLoginItems::registerMainApp(QString* error) {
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
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quorvane\n"
                                         "Comment=Dictation for any application\n"
                                         "Exec=%1\n"
                                         "Icon=audio-input-microphone\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quoteExec(executable_));
    file.write(entry.toUtf8());
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(desktopFilePath(), file.errorString());
        return false;
    }
    return true;
}

bool XdgAutostartLoginItems::unregisterMainApp(QString* error) {
    QFile file(desktopFilePath());
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("Cannot remove %1: %2").arg(desktopFilePath(), file.errorString());
    return false;
}

} // namespace quorvane
