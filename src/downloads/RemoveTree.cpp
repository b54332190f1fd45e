/*
 * Deletes a file, link or folder tree without following links, working only through descriptors.
 * removeTree splits a path into parent and name and opens the parent. removeTreeAt stats the entry
 * without following it and, for a folder, opens it and hands it to emptyFolder, which recurses
 * depth first and unlinks each entry relative to its parent. A failure does not stop the walk:
 * everything removable goes, and the message of the first failure is kept.
 */
#include "downloads/RemoveTree.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Bounds recursion and open descriptors, one per level. A folder nested deeper is not entered, so
// it and every folder above it stay and an error is reported.
constexpr int kMaxDepth = 256;

QString failure(const QByteArray& name, int error) {
    return QStringLiteral("cannot remove %1: %2")
        .arg(QFile::decodeName(name), QString::fromLocal8Bit(std::strerror(error)));
}

// Empties the folder open as `fd` (on device `dev`), then closes it. Entries are opened
// relative to the folder with O_NOFOLLOW, so a link is never entered.
bool emptyFolder(int fd, dev_t dev, int depth, QString* error) {
    // On success fdopendir owns fd and closedir closes it. On failure it is closed here, so the
    // caller never closes it in either case.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int why = errno;
        ::close(fd);
        if (error)
            *error = failure(".", why);
        return false;
    }
    bool ok = true;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        // An entry gone between readdir and fstatat (ENOENT) is not a failure, since it is removed
        // anyway.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && ok && error)
                *error = failure(name, errno);
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder on another device, such as a mount point, is not opened and is reported as
            // EXDEV. One past the depth limit is reported with the current errno.
            const int child =
                depth < kMaxDepth && st.st_dev == dev
                    ? ::openat(::dirfd(dir), name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
                    : -1;
            if (child < 0) {
                if (ok && error)
                    *error = failure(name, st.st_dev == dev ? errno : EXDEV);
                ok = false;
                continue;
            }
            // Only the first failure is written: once ok is false, deeper calls get nullptr and
            // later branches skip the assignment.
            if (!emptyFolder(child, dev, depth + 1, ok ? error : nullptr))
                ok = false;
            // The child is removed even after emptying failed; that rmdir then usually fails too,
            // but ok is already false.
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
                if (ok && error)
                    *error = failure(name, errno);
                ok = false;
            }
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0 && errno != ENOENT) {
            if (ok && error)
                *error = failure(name, errno);
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

bool removeTreeAt(int parentFd, const QByteArray& name, QString* error) {
    struct stat st {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        if (error)
            *error = failure(name, errno);
        return false;
    }
    // Anything that is not a folder, including a symbolic link, is unlinked as an entry. ENOENT
    // means it vanished meanwhile, which counts as success.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT)
            return true;
        if (error)
            *error = failure(name, errno);
        return false;
    }
    const int fd = ::openat(parentFd, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = failure(name, errno);
        return false;
    }
    // emptyFolder closes fd itself. The top folder's device bounds how far the walk descends.
    const bool emptied = emptyFolder(fd, st.st_dev, 0, error);
    // Success needs both: the contents emptied and the folder itself removed. The folder's own
    // error is kept only when emptying reported none.
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return emptied;
    if (emptied && error)
        *error = failure(name, errno);
    return false;
}

bool removeTree(const QString& path, QString* error) {
    QByteArray encoded = QFile::encodeName(path);
    // Trailing slashes are stripped first, so "/a/b/" splits into parent "/a" and name "b".
    // Likewise "b" gets parent "." and "/b" gets parent "/".
    while (encoded.size() > 1 && encoded.endsWith('/'))
        encoded.chop(1);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray parent = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : encoded.left(slash);
    const QByteArray name = slash < 0 ? encoded : encoded.mid(slash + 1);
    const UniqueFd parentFd{::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (parentFd.get() < 0) {
        // A missing parent means nothing is at path, which counts as success.
        if (errno == ENOENT)
            return true;
        if (error)
            *error = failure(parent, errno);
        return false;
    }
    return removeTreeAt(parentFd.get(), name, error);
}

} // namespace quorvane
