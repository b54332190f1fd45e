/*
 * Installs the running program into the user's own tree in three steps. First, fillStaging builds
 * a complete copy, with the executable, the libraries found beside it, the resources and the icon,
 * in a private temporary folder next to the target. installForUser then swaps that copy in by
 * renames, moving any earlier install aside and putting it back if the swap fails. Finally, it
 * points a symlink at the new executable and writes a desktop entry, each by writing elsewhere and
 * renaming into place. Every failing step returns false with its reason in the error string.
 */
#include "onboarding/UserInstall.h"

#include "platform/DesktopEntry.h"
#include "platform/ProgramFiles.h"
#include "ui/AppIcon.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Used as the install folder's name, the executable's name and the link's name.
const QString kName = QStringLiteral("quorvane");

// Call this right after the failing system call, before anything else can change errno.
QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// A sibling of `folder` no one else uses, made by mkdtemp; empty with the reason on failure.
QString makeTemporarySibling(const QString& parent, const QString& prefix, QString* error) {
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so the
    // buffer holds the created path on success.
    QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + prefix + "XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        *error = QStringLiteral("cannot create a folder in %1: %2").arg(parent, systemError(errno));
        return {};
    }
    return QFile::decodeName(pattern);
}

bool copyFile(const QString& from, const QString& to, QString* error) {
    // QFile::copy does not overwrite an existing file, so every target here must be new. The error
    // text carries no system reason.
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    return true;
}

// Copies the folder `from` into the new folder `to`, files keeping their permissions; links
// inside are copied as links.
bool copyFolder(const QString& from, const QString& to, QString* error) {
    // The walk includes hidden and system entries, and each target path is rebuilt relative to the
    // source root.
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("cannot create %1").arg(to);
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(entry.filePath());
        // Without FollowSymlinks the iterator does not descend into linked folders. Testing
        // isSymLink before isDir keeps a link to a folder as a link.
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target)) {
                *error = QStringLiteral("cannot link %1").arg(target);
                return false;
            }
        } else if (entry.isDir()) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("cannot create %1").arg(target);
                return false;
            }
        } else if (!copyFile(entry.filePath(), target, error)) {
            return false;
        }
    }
    return true;
}

bool writeFile(const QString& path, const QByteArray& data, QFileDevice::Permissions mode,
               QString* error) {
    // The mode is set before commit, so the file appears with its final permissions. If any step
    // fails, the uncommitted temporary is discarded and QSaveFile's error string is reported.
    QSaveFile file(path); // a temporary file renamed into place: never half written
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() ||
        !file.setPermissions(mode) || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool renamePath(const QString& from, const QString& to, QString* error) {
    // POSIX rename replaces an existing file, or an empty directory, in one step. Renaming a
    // folder onto a non-empty directory fails.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, systemError(errno));
        return false;
    }
    return true;
}

// Replaces `link` with a symbolic link to `target` in one rename.
bool replaceLink(const QString& target, const QString& link, QString* error) {
    const QString folder = QFileInfo(link).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // The process id keeps concurrent runs from sharing a temporary name. Any leftover is removed
    // first, because symlink fails when the path exists.
    const QString temporary = link + QStringLiteral(".new-%1").arg(::getpid());
    QFile::remove(temporary);
    if (::symlink(QFile::encodeName(target).constData(),
                  QFile::encodeName(temporary).constData()) != 0) {
        *error = QStringLiteral("cannot link %1: %2").arg(link, systemError(errno));
        return false;
    }
    // The rename replaces an existing link in one step. If it fails, the temporary link is
    // removed.
    if (!renamePath(temporary, link, error)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Everything but the copy into `staging`.
bool fillStaging(const QString& staging, const QString& executable, const QString& resources,
                 QString* error) {
    const QString bin = staging + QStringLiteral("/bin");
    // mkdtemp made it private; the install is readable like any other program.
    if (::chmod(QFile::encodeName(staging).constData(), 0755) != 0) {
        *error = QStringLiteral("cannot open up %1: %2").arg(staging, systemError(errno));
        return false;
    }
    if (!QDir().mkpath(bin) || !QDir().mkpath(staging + QStringLiteral("/share/icons"))) {
        *error = QStringLiteral("cannot create folders in %1").arg(staging);
        return false;
    }
    // The executable always gets the fixed name, whatever the running file is called.
    const QString exe = bin + QLatin1Char('/') + kName;
    if (!copyFile(executable, exe, error))
        return false;
    // The mode is set explicitly as 0755, since the copy's permissions are not relied on.
    if (!QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther)) {
        *error = QStringLiteral("cannot make %1 executable").arg(exe);
        return false;
    }
    // The libraries the executable loads, found beside it as it finds them.
    const QString libraries = QFileInfo(executable).absolutePath() + QLatin1Char('/') +
                              QLatin1String(ProgramFiles::libraryFolder.data(),
                                            qsizetype(ProgramFiles::libraryFolder.size()));
    // Libraries are copied only if their folder exists beside the running executable, and
    // resources only if a path was given.
    if (QFileInfo(libraries).isDir() &&
        !copyFolder(libraries, staging + QStringLiteral("/lib/quorvane"), error))
        return false;
    if (!resources.isEmpty() &&
        !copyFolder(resources, staging + QStringLiteral("/share/quorvane"), error))
        return false;
    // The icon is written from the built-in SVG with mode 0644.
    return writeFile(staging + QStringLiteral("/share/icons/quorvane.svg"), ui::appIconSvg(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther,
                     error);
}

} // namespace

// Every path is under home's .local tree. For home "/h": folder /h/.local/opt/quorvane, executable
// /h/.local/opt/quorvane/bin/quorvane, link /h/.local/bin/quorvane.
UserInstallLayout UserInstallLayout::forHome(const QString& home) {
    UserInstallLayout l;
    l.optFolder = home + QStringLiteral("/.local/opt");
    l.folder = l.optFolder + QLatin1Char('/') + kName;
    l.executable = l.folder + QStringLiteral("/bin/") + kName;
    l.resources = l.folder + QStringLiteral("/share/quorvane");
    l.libraries = l.folder + QStringLiteral("/lib/quorvane");
    l.icon = l.folder + QStringLiteral("/share/icons/quorvane.svg");
    l.link = home + QStringLiteral("/.local/bin/") + kName;
    l.desktopEntry = home + QStringLiteral("/.local/share/applications/quorvane.desktop");
    return l;
}

// A plain prefix test: "/usr/bin/quorvane" and "/h/.local/opt/quorvane/bin/quorvane" (with home
// "/h") count as installed, while "/h/src/build/quorvane" does not.
bool isInstalledLocation(const QString& executablePath, const QString& home) {
    return executablePath.startsWith(QLatin1String("/usr/")) ||
           executablePath.startsWith(QLatin1String("/opt/")) ||
           executablePath.startsWith(home + QStringLiteral("/.local/"));
}

QString desktopEntryText(const UserInstallLayout& layout) {
    // Built from the same executable and icon paths that installForUser checks and then writes.
    return DesktopEntry{layout.executable, layout.icon}.text();
}

bool installForUser(const QString& executable, const QString& resources,
                    const UserInstallLayout& layout, QString* error) {
    // Refused before anything is copied: an install without its launcher entry is no install.
    if (const QString problem = DesktopEntry{layout.executable, layout.icon}.problem();
        !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    // Staging is created inside optFolder, on the same filesystem as the target, because rename
    // cannot move a folder across filesystems.
    if (!QDir().mkpath(layout.optFolder)) {
        *error = QStringLiteral("cannot create %1").arg(layout.optFolder);
        return false;
    }
    const QString staging = makeTemporarySibling(layout.optFolder, ".quorvane-new-", error);
    if (staging.isEmpty())
        return false;
    // A partly filled staging folder is removed, so a failure leaves no trace in optFolder.
    if (!fillStaging(staging, executable, resources, error)) {
        QDir(staging).removeRecursively();
        return false;
    }
    // An earlier install steps aside first and comes back if the new one cannot take its place.
    QString earlier;
    // exists() follows links and is false for a dangling one, so a symlink is tested separately.
    if (QFileInfo::exists(layout.folder) || QFileInfo(layout.folder).isSymLink()) {
        earlier = makeTemporarySibling(layout.optFolder, ".quorvane-old-", error);
        // The earlier install is renamed onto an empty folder made by mkdtemp, which rename is
        // allowed to replace. If that fails, rmdir removes that folder only while it is still
        // empty.
        if (earlier.isEmpty() || !renamePath(layout.folder, earlier, error)) {
            QDir(staging).removeRecursively();
            if (!earlier.isEmpty())
                QDir().rmdir(earlier);
            return false;
        }
    }
    // If the swap fails, the earlier install is renamed back. Its own error is dropped so the
    // first reason is the one reported.
    if (!renamePath(staging, layout.folder, error)) {
        QDir(staging).removeRecursively();
        if (!earlier.isEmpty()) {
            QString ignored;
            renamePath(earlier, layout.folder, &ignored);
        }
        return false;
    }
    // A leftover earlier install is only logged; the new one is already in place.
    if (!earlier.isEmpty() && !QDir(earlier).removeRecursively())
        std::fprintf(stderr, "quorvane: could not remove the earlier install %s\n",
                     qPrintable(earlier));
    const QString applications = QFileInfo(layout.desktopEntry).absolutePath();
    // A failure from here on returns false even though the new folder stays installed.
    if (!QDir().mkpath(applications)) {
        *error = QStringLiteral("cannot create %1").arg(applications);
        return false;
    }
    // The link comes first; if it fails, no desktop entry is written.
    return replaceLink(layout.executable, layout.link, error) &&
           writeFile(layout.desktopEntry, desktopEntryText(layout).toUtf8(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther,
                     error);
}

} // namespace quorvane
