#include "screenshots/ScreenshotDiscovery.h"

#include "platform/ProcessRunner.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::ScreenshotDiscovery {
namespace {

struct ExtensionType {
    const char* extension;
    const char* mimeType;
};
constexpr std::array<ExtensionType, 10> kImageExtensions{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"tiff", "image/tiff"},
    {"tif", "image/tiff"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"bmp", "image/bmp"},
}};

constexpr std::array<const char*, 5> kNameMarkers{"screenshot", "screen shot", "cleanshot",
                                                  "clean shot", "shottr"};

// A header that claims more pixels than this is refused before anything is decoded: no
// screen makes such a screenshot, and a damaged or hostile file must not cost gigabytes.
constexpr qint64 kMaxSourcePixels = qint64(1) << 27; // 134 megapixels
// The decoder's own limit for one image buffer.
constexpr int kAllocationLimitMB = 512;
// GIF's LZW codes are at least 12 bits once its table is full and stand for at most 4096
// pixels each, so no real GIF has more pixels than this per byte of file.
constexpr qint64 kMaxGifPixelsPerByte = 4096;
// Past this size a header must come with data: a few bytes can claim any size, and the
// decoders allocate and fill the whole picture before they find the data missing (a 55-byte
// BMP claiming 87 megapixels cost 350 MB). Real pictures take far more bytes: a 1-bit PNG
// at deflate's best ratio still holds a byte per 8,256 pixels.
constexpr qint64 kFreelyDecodedPixels = qint64(1) << 24; // 16.7 megapixels
constexpr qint64 kMaxPixelsPerByte = 16384;

// The logical screen a GIF claims: Qt's reader reports the first frame's size, but paints
// the frames onto the whole screen, which it allocates and fills first. Absent for other
// formats.
std::optional<QSize> gifScreenSize(QIODevice& file) {
    const QByteArray header = file.peek(10);
    if (header.size() < 10 || !(header.startsWith("GIF87a") || header.startsWith("GIF89a")))
        return std::nullopt;
    const auto le16 = [&](int at) { return int(quint8(header[at]) | quint8(header[at + 1]) << 8); };
    return QSize(le16(6), le16(8));
}

qint64 pixelsOf(QSize size) {
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

QString lastComponent(const QString& fileName) {
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? fileName : fileName.mid(slash + 1);
}

// The extension after the last dot of the last component; empty when there is none.
QString extensionOf(const QString& fileName) {
    const QString name = lastComponent(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// The screenshot type of an extension or of a format name as Qt's image reader gives it
// ("png", "jpeg", "tiff", ...); null for others.
const ExtensionType* typeForExtension(const QString& extension) {
    const QString lower = extension.toLower();
    for (const ExtensionType& type : kImageExtensions)
        if (lower == QLatin1String(type.extension))
            return &type;
    return nullptr;
}

const ExtensionType* typeFor(const QString& fileName) {
    return typeForExtension(extensionOf(fileName));
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder's real path, to list a folder named twice once; the path itself when it has none.
QString realFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical;
}

void listFolder(const QString& folder, std::vector<Candidate>& out) {
    const QByteArray encoded = QFile::encodeName(folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') // hidden files, "." and ".."
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!hasImageExtension(name) || !isScreenshotName(name))
            continue;
        struct stat st {};
        // The entry itself, never what a link points to.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_size == 0)
            continue;
        const qint64 date = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // The name stays bytes: one that is not valid UTF-8 is still a file to open.
        out.push_back({encoded + '/' + QByteArray(entry->d_name), date});
    }
}

} // namespace

bool hasImageExtension(const QString& fileName) {
    return typeFor(fileName) != nullptr;
}

bool isScreenshotName(const QString& fileName) {
    QString name = lastComponent(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    name = name.toLower();
    for (const char* marker : kNameMarkers)
        if (name.contains(QLatin1String(marker)))
            return true;
    return false;
}

std::optional<QString> mimeTypeFor(const QString& fileName) {
    const ExtensionType* type = typeFor(fileName);
    if (!type)
        return std::nullopt;
    return QString::fromLatin1(type->mimeType);
}

std::vector<Candidate> listCandidates(const QStringList& folders) {
    std::vector<Candidate> candidates;
    QStringList seen;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString real = realFolder(folder);
        if (seen.contains(real))
            continue;
        seen << real;
        listFolder(folder, candidates);
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.sortDate > b.sortDate; });
    return candidates;
}

namespace {
// Opens a regular, non-empty file for reading. Non-blocking and without following links: a
// FIFO or device put in place of the file after the listing is refused instead of blocking.
bool openRegularFile(const QByteArray& path, UniqueFd& fd, QFile& file) {
    fd.reset(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    return file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}
} // namespace

QByteArray readFileBytes(const QString& path, qint64 maxBytes) {
    return readFileBytes(QFile::encodeName(path), maxBytes);
}

QImage decodeImage(const QString& path, int maxPixelSize) {
    return decodeImage(QFile::encodeName(path), maxPixelSize);
}

QByteArray readFileBytes(const QByteArray& path, qint64 maxBytes) {
    UniqueFd fd;
    QFile file;
    if (!openRegularFile(path, fd, file) || file.size() > maxBytes)
        return {};
    QByteArray bytes = file.read(maxBytes + 1);
    return bytes.size() <= maxBytes ? bytes : QByteArray(); // grown since
}

QImage decodeImage(const QByteArray& path, int maxPixelSize) {
    UniqueFd fd;
    QFile file;
    if (!openRegularFile(path, fd, file))
        return {};
    const std::optional<QSize> gifScreen = gifScreenSize(file);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    // Only the formats screenshots come in: under a screenshot's name may be anything Qt has a
    // plugin for, and some (MNG) spent 17 s and 1.6 GB on 117 bytes before giving up.
    if (!typeForExtension(QString::fromLatin1(reader.format())))
        return {};
    // BMP reports rows stored top-down as a negative height, and the decoder allocates for
    // its absolute value; QSize() stays the mark of a format that cannot say its size.
    const QSize reported = reader.size();
    const QSize size = reported == QSize()
                           ? reported
                           : QSize(std::abs(reported.width()), std::abs(reported.height()));
    // The pixels the decoder allocates and fills before it reads any data: a GIF's canvas
    // (its logical screen, a side left at zero taken from the frames), else the picture.
    qint64 claimed = pixelsOf(size);
    if (gifScreen) {
        const QSize canvas(gifScreen->width() > 0 ? gifScreen->width() : size.width(),
                           gifScreen->height() > 0 ? gifScreen->height() : size.height());
        claimed = std::max(pixelsOf(canvas), claimed);
    }
    const bool tooFewBytes =
        gifScreen ? claimed > kMaxGifPixelsPerByte * file.size()
                  : claimed > kFreelyDecodedPixels && claimed > kMaxPixelsPerByte * file.size();
    if (claimed > kMaxSourcePixels || tooFewBytes)
        return {};
    if (size.isValid()) {
        if (size.isEmpty())
            return {};
        const int longer = std::max(size.width(), size.height());
        if (maxPixelSize > 0 && longer > maxPixelSize) {
            const double scale = double(maxPixelSize) / longer;
            reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * scale))),
                                       std::max(1, int(std::lround(size.height() * scale)))));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A format that could not say its size beforehand is scaled after decoding.
    if (maxPixelSize > 0 && std::max(image.width(), image.height()) > maxPixelSize)
        image =
            image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::vector<RecentDesktopImage> loadRecentScreenshots(const QStringList& folders, int limit,
                                                      const ProcessCancellation* cancellation) {
    std::vector<RecentDesktopImage> result;
    if (limit <= 0)
        return result;
    for (const Candidate& candidate : listCandidates(folders)) {
        if (cancellation && cancellation->isCancelled())
            break;
        QImage thumbnail = decodeImage(candidate.path, thumbnailMaxPixelSize);
        if (thumbnail.isNull())
            continue;
        result.push_back({RecentDesktopImage::fileUrl(candidate.path), std::move(thumbnail),
                          candidate.sortDate, candidate.path});
        if (int(result.size()) >= limit)
            break;
    }
    return result;
}

} // namespace quorvane::ScreenshotDiscovery
