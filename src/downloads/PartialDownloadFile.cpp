/*
 * Creates the hidden temporary file a download is written into, holds a non-blocking exclusive
 * flock on it for the object's life, and either renames it into place or unlinks it on
 * destruction. removeLeftovers relies on that lock: a prefixed entry counts as abandoned only if
 * it can be locked now and still matches its name. An entry held by a live download fails the lock
 * and is kept.
 */
#include "downloads/PartialDownloadFile.h"

#include "downloads/RemoveTree.h"

#include "platform/ExclusiveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PartialDownloadFile::PartialDownloadFile(const QString& folder) {
    // Up to five names are tried. Each mkostemp call replaces the six X's and creates the file
    // exclusively, so no attempt ever reuses an existing name.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray name =
            QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(namePrefix)) + "XXXXXX";
        fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
        // A creation failure is not retried: errno's text becomes error() and isOpen() stays
        // false.
        if (fd_.get() < 0) {
            error_ = systemError(errno);
            return;
        }
        // EWOULDBLOCK means another process already holds the freshly made file, so this attempt
        // is dropped and a new name made. Any other error means the file system cannot lock at
        // all.
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            if (why != EWOULDBLOCK) {
                // A file system without locks: nothing of ours stays, and the reason is told.
                ::unlink(name.constData());
                fd_.reset();
                error_ = QStringLiteral("Cannot lock %1: %2")
                             .arg(QFile::decodeName(name), systemError(why));
                return;
            }
        } else if (isStillNamed(fd_.get(), name)) {
            ::fchmod(fd_.get(), 0644);
            // path_ is set only on this success branch, so path() stays empty after every failure.
            path_ = QFile::decodeName(name);
            return;
        }
        // Held or swept away by another copy's leftover clean-up in between: make another.
    }
    // After five failed attempts the last descriptor is closed, so isOpen() is false and the
    // generic message applies.
    fd_.reset();
    error_ = QStringLiteral("Could not create a temporary file in ") + folder;
}

// The file is not unlinked after a successful moveTo, because the old name no longer holds the
// data.
PartialDownloadFile::~PartialDownloadFile() {
    if (isOpen() && !committed_)
        ::unlink(QFile::encodeName(path_).constData());
}

// rename replaces an existing destination in one step; on failure the errno text is returned and
// the file stays where it was.
bool PartialDownloadFile::moveTo(const QString& destination, QString* error) {
    if (::rename(QFile::encodeName(path_).constData(),
                 QFile::encodeName(destination).constData()) != 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    // Set before the folder sync, so a failed fsync cannot make the destructor treat the move as
    // undone.
    committed_ = true;
    // The new name is only durable once the folder is written too.
    const QString folder = QFileInfo(destination).absolutePath();
    const UniqueFd dir{
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The sync's result is ignored: a folder that cannot be opened or synced still gives true.
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

int PartialDownloadFile::removeLeftovers(const QString& folder) {
    const QStringList names = QDir(folder).entryList({QLatin1String(namePrefix) + QLatin1Char('*')},
                                                     QDir::Files | QDir::Dirs | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
    // If the folder itself cannot be opened, nothing is touched and 0 is returned, even when names
    // matched.
    const UniqueFd parent{
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parent.get() < 0)
        return 0;
    int removed = 0;
    for (const QString& name : names) {
        const QByteArray entry = QFile::encodeName(name);
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // O_NOFOLLOW makes a symbolic link fail to open, so links are skipped. O_NONBLOCK keeps a
        // FIFO with the prefix from blocking the open.
        const UniqueFd fd{::openat(parent.get(), entry.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
        // A name that is not a file or folder of ours, or one a running download holds, stays.
        struct stat st {};
        // The lock taken here stays held on `fd` until this iteration ends, through the removal.
        // This keeps a new download from taking the entry meanwhile.
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !isStillNamed(fd.get(), path))
            continue;
        // Folders go through removeTreeAt, so links inside them are removed as links. Each top
        // entry counts once, e.g. a folder holding ten files adds 1.
        const bool gone = S_ISDIR(st.st_mode) ? removeTreeAt(parent.get(), entry)
                                              : ::unlinkat(parent.get(), entry.constData(), 0) == 0;
        if (gone)
            ++removed;
    }
    return removed;
}

} // namespace quorvane
