/*
 * Creates the hidden folder an outside downloader fills, locks it with flock, and later puts it
 * under the model's name or removes it. Every step after creation is made relative to the
 * models-folder descriptor parent_ and the stored name_. moveTo tries three ways in turn: a rename
 * that refuses to replace, then an atomic exchange when the name is taken, then a two-step move
 * through an "-old" name where the file system rejects those flags.
 */
#include "downloads/PartialDownloadFolder.h"

#include "downloads/PartialDownloadFile.h"
#include "downloads/RemoveTree.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PartialDownloadFolder::PartialDownloadFolder(const QString& modelsFolder) {
    const QByteArray folder = QFile::encodeName(modelsFolder);
    // The models folder stays open for the object's life, and every later call resolves name_
    // against this descriptor rather than a path.
    parent_.reset(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_.get() < 0) {
        error_ = QStringLiteral("Cannot open %1: %2").arg(modelsFolder, systemError(errno));
        return;
    }
    // mkdtemp replaces the six X's and creates the folder with owner-only permissions; fchmod
    // below widens them to 0755.
    QByteArray path = folder + '/' + PartialDownloadFile::namePrefix + "XXXXXX";
    if (!::mkdtemp(path.data())) {
        error_ = QStringLiteral("Cannot create a folder in %1: %2")
                     .arg(modelsFolder, systemError(errno));
        return;
    }
    // name_ is the part after the folder and its slash, e.g. ".quorvane-download-Ab12Cd" out of
    // "/m/.quorvane-download-Ab12Cd".
    name_ = path.mid(folder.size() + 1);
    path_ = QFile::decodeName(path);
    fd_.reset(::openat(parent_.get(), name_.constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The folder was unlocked since mkdtemp. On failure it is removed again (AT_REMOVEDIR, so only
    // while empty) and isOpen() stays false.
    if (fd_.get() < 0 || ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        error_ = QStringLiteral("Cannot lock %1: %2").arg(path_, systemError(errno));
        fd_.reset();
        ::unlinkat(parent_.get(), name_.constData(), AT_REMOVEDIR);
        return;
    }
    ::fchmod(fd_.get(), 0755);
}

// Removal errors can only be printed here, since a destructor has no caller to report them to.
PartialDownloadFolder::~PartialDownloadFolder() {
    if (!isOpen() || committed_)
        return;
    QString error;
    if (!removeTreeAt(parent_.get(), name_, &error))
        std::fprintf(stderr, "quorvane: %s\n", qPrintable(error));
}

bool PartialDownloadFolder::moveTo(const QString& name, QString* error) {
    const QByteArray target = QFile::encodeName(name);
    // RENAME_NOREPLACE succeeds only when nothing has the target name, so an existing entry is
    // never silently replaced.
    if (::renameat2(parent_.get(), name_.constData(), parent_.get(), target.constData(),
                    RENAME_NOREPLACE) == 0) {
        committed_ = true;
    } else if (errno == EEXIST && ::renameat2(parent_.get(), name_.constData(), parent_.get(),
                                              target.constData(), RENAME_EXCHANGE) == 0) {
        // Ours is in place; what was there now has our old name and goes.
        QString why;
        // After the exchange, name_ names the earlier contents. If their removal fails they stay
        // under the hidden prefixed name, unlocked.
        if (!removeTreeAt(parent_.get(), name_, &why))
            std::fprintf(stderr, "quorvane: %s\n", qPrintable(why));
        committed_ = true;
    } else if (errno == EINVAL) {
        // A file system without atomic swaps: the old entry steps aside first.
        if (!moveWithoutSwap(target, error))
            return false;
    } else {
        // Any other error leaves the folder under its hidden name, still ours, so the destructor
        // removes it.
        if (error)
            *error = systemError(errno);
        return false;
    }
    ::fsync(parent_.get());
    return true;
}

// Two renames, not one atomic step: between them the target name briefly does not exist.
bool PartialDownloadFolder::moveWithoutSwap(const QByteArray& target, QString* error) {
    // The aside name keeps the prefix, e.g. ".quorvane-download-Ab12Cd-old".
    const QByteArray aside = name_ + "-old";
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW counts a link at the target as occupied and moves it aside as a link.
    // Any fstatat failure, not only ENOENT, is treated as an empty name.
    const bool occupied =
        ::fstatat(parent_.get(), target.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (occupied &&
        ::renameat(parent_.get(), target.constData(), parent_.get(), aside.constData()) != 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    if (::renameat(parent_.get(), name_.constData(), parent_.get(), target.constData()) != 0) {
        const int why = errno;
        // Puts the old entry back when our rename fails, ignoring the result. The error reported
        // is the first one, saved before this call can change errno.
        if (occupied)
            ::renameat(parent_.get(), aside.constData(), parent_.get(), target.constData());
        if (error)
            *error = systemError(why);
        return false;
    }
    // Set before the aside entry is removed, so a failed removal does not undo a move that already
    // happened.
    committed_ = true;
    QString why;
    if (occupied && !removeTreeAt(parent_.get(), aside, &why))
        std::fprintf(stderr, "quorvane: %s\n", qPrintable(why));
    return true;
}

} // namespace quorvane
