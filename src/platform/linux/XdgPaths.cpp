/*
 * Answers the program's folder queries on Linux from Qt's standard locations, the environment and
 * /proc. Most methods are stateless lookups. temporaryDirectory is the one with state: under a
 * mutex it picks a private folder once and remembers it in temporary_. It prefers a checked
 * subfolder of XDG_RUNTIME_DIR and falls back to a new mkdtemp folder under /tmp. Only the /tmp
 * folder sets madeTemporary_, so the destructor tries to remove only that one.
 */
#include "platform/linux/XdgPaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

XdgPaths::XdgPaths() = default;

XdgPaths::~XdgPaths() {
    if (madeTemporary_)
        ::rmdir(QFile::encodeName(temporary_).constData()); // only when empty
}

QString XdgPaths::applicationSupportDirectory() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString XdgPaths::configurationDirectory() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool XdgPaths::ensurePrivateDirectory(const QString& path, QString* error) {
    const QByteArray p = QFile::encodeName(path);
    // EEXIST is accepted so that an existing path goes on to the checks below; any other mkdir
    // failure, such as a missing parent, ends here with strerror's text.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat st {};
    // lstat rather than stat, so a symbolic link at the path is seen as a link, not as its target,
    // and then fails the S_ISDIR test.
    if (::lstat(p.constData(), &st) != 0) {
        *error =
            QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // Rejects a plain file, a link, or a folder of another user; the uid compared and reported is
    // the effective one.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        *error = QStringLiteral("%1 is not a folder owned by uid %2").arg(path).arg(::geteuid());
        return false;
    }
    // Only the rwx bits are compared: a folder at 0755 is chmodded to 0700, while one already at
    // 0700 skips the call.
    if ((st.st_mode & 0777) != 0700 && ::chmod(p.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make %1 private: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

QString XdgPaths::temporaryDirectory() const {
    // The lock makes the check-then-create below one step, so callers on two threads get the same
    // folder rather than two mkdtemp folders.
    std::lock_guard guard(mutex_);
    // A remembered folder is reused while it still exists; if it was deleted, the choice is made
    // afresh, which may recreate the runtime subfolder or make another /tmp folder.
    if (!temporary_.isEmpty() && QFileInfo(temporary_).isDir())
        return temporary_;
    QString error;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString candidate = QFile::decodeName(runtime) + QStringLiteral("/quorvane");
        // On failure the reason is printed and the /tmp fallback is tried rather than giving up.
        if (ensurePrivateDirectory(candidate, &error)) {
            temporary_ = candidate;
            return temporary_;
        }
        std::fprintf(stderr, "quorvane: %s\n", qPrintable(error));
    }
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so templ holds
    // the real path afterwards.
    QByteArray templ = QByteArrayLiteral("/tmp/quorvane-XXXXXX");
    if (::mkdtemp(templ.data()) == nullptr) {
        std::fprintf(stderr, "quorvane: cannot create a private folder from %s: %s\n",
                     templ.constData(), strerror(errno));
        // An empty string tells the caller that no private folder could be made.
        return {};
    }
    temporary_ = QFile::decodeName(templ);
    madeTemporary_ = true;
    return temporary_;
}

QString XdgPaths::homeDirectory() const {
    return QDir::homePath();
}

QString XdgPaths::desktopDirectory() const {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString XdgPaths::screenshotsDirectory() const {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Example: a Pictures location of /home/u/Pictures gives /home/u/Pictures/Screenshots; that
    // folder is neither created nor checked here.
    return pictures.isEmpty() ? QString() : pictures + QStringLiteral("/Screenshots");
}

QString XdgPaths::executablePath() const {
    // The link target of /proc/self/exe is the running binary's resolved path; when it cannot be
    // read, Qt's own application path is used.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    return target.isEmpty() ? QCoreApplication::applicationFilePath() : target;
}

QString XdgPaths::resourceDirectory() const {
    // QUORVANE_RESOURCE_DIR points elsewhere (tests, portable installs); otherwise
    // the share folder next to the program's bin folder.
    const QByteArray overridden = qgetenv("QUORVANE_RESOURCE_DIR");
    if (!overridden.isEmpty())
        return QFile::decodeName(overridden);
    const QString exe = executablePath();
    if (exe.isEmpty())
        return {};
    // Example: /usr/bin/quorvane gives /usr/bin/../share/quorvane, which cleanPath turns into
    // /usr/share/quorvane; if that folder is missing, the result is empty.
    const QString dir = QFileInfo(exe).absolutePath() + QStringLiteral("/../share/quorvane");
    return QFileInfo(dir).isDir() ? QDir::cleanPath(dir) : QString();
}

} // namespace quorvane
