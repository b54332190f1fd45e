/*
 * Works out where model files live and measures how much disk space they take. The constructor
 * fixes the models folder once from the platform paths. ensureModelsDirectory creates that folder
 * on demand, and pathInModels joins a name onto it without checking the name. diskUsageBytes stats
 * a path and, for a folder, walks it recursively by file descriptor, adding allocated blocks
 * rather than file lengths.
 */
#include "models/ModelStorage.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

qint64 allocated(const struct stat& st) {
    // st_blocks counts 512-byte units whatever the file system's block size, so a sparse file
    // counts only what it occupies; 8 blocks give 4096 bytes.
    return static_cast<qint64>(st.st_blocks) * 512;
}

// Sums the allocated size of the files below the open folder `dirFd` (consumed).
qint64 sumFolder(int dirFd) {
    // On success fdopendir takes over dirFd and closedir closes it later; on failure the
    // descriptor is still open and is closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return 0;
    }
    qint64 total = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') // ".", ".." and hidden entries
            continue;
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW stats each link itself, so a link to a folder adds only the link's
        // own blocks and the walk never leaves the tree. Entries that cannot be stat'ed are
        // skipped.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry is now a symlink; a subfolder that
            // cannot be opened adds nothing.
            const int child = ::openat(::dirfd(dir), entry->d_name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                total += sumFolder(child);
            continue;
        }
        total += allocated(st);
    }
    ::closedir(dir);
    return total;
}

} // namespace

ModelStorage::ModelStorage(const Paths& paths, SpeechRecognizerFactory* recognizers)
    : resourceDirectory_(paths.resourceDirectory())
    , homeDirectory_(paths.homeDirectory())
    , recognizers_(recognizers) {
    QString base = paths.applicationSupportDirectory();
    if (base.isEmpty())
        base = paths.temporaryDirectory();
    // cleanPath removes doubled or trailing slashes, so pathInModels can add exactly one '/'.
    modelsDirectory_ = QDir::cleanPath(base + QStringLiteral("/Quorvane/Models"));
}

bool ModelStorage::ensureModelsDirectory(QString* error) const {
    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(modelsDirectory_).toStdString(), ec);
    if (!ec)
        return true;
    if (error)
        *error = QStringLiteral("Could not create the models folder %1: %2")
                     .arg(modelsDirectory_, QString::fromStdString(ec.message()));
    return false;
}

QString ModelStorage::pathInModels(const QString& name) const {
    return modelsDirectory_ + QLatin1Char('/') + name;
}

std::optional<qint64> ModelStorage::diskUsageBytes(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0)
        return std::nullopt;
    if (!S_ISDIR(st.st_mode))
        return allocated(st);
    // The top-level path is opened following links, unlike the entries below it.
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    return sumFolder(fd);
}

} // namespace quorvane
