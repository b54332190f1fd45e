/*
 * Deletes files in one folder whose names match this program's private audio patterns. Each
 * candidate is checked again with lstat, so only a regular file that the current user owns is
 * unlinked.
 */
#include "engine/LeftoverFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

QStringList removeLeftoverPrivateFiles(const QString& directory) {
    // Anchored to the whole name. It matches the local prefix with an uppercase UUID and .caf or
    // .wav, or the test prefix with a UUID, an optional .speech and .wav. Being static, it is
    // compiled once.
    static const QRegularExpression ours(
        QStringLiteral("^(%1%3\\.(caf|wav)|%2%3(\\.speech)?\\.wav)$")
            .arg(QLatin1String(kLocalAudioPrefix), QLatin1String(kModelTestPrefix),
                 QStringLiteral("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    QStringList removed;
    if (directory.isEmpty())
        return removed;
    const QStringList names =
        QDir(directory).entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + name);
        struct stat st {};
        // lstat does not follow links, so a name that became a link after the listing is skipped,
        // as is anything that is not a regular file or has another owner.
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
            continue;
        if (::unlink(path.constData()) == 0)
            removed << name;
    }
    return removed;
}

} // namespace quorvane
