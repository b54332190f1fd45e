#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QtGlobal>
#include <limits>

namespace quorvane {

// One recent screenshot: its file, a small decoded picture of it and the date it sorts by.
struct RecentDesktopImage {
    // The date of a file that has none: before every real date.
    static constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

    QUrl url;     // the image file (file scheme)
    QImage image; // a thumbnail (longer side at most 220 pixels), or the full picture
    qint64 sortDate = distantPast; // modification time, milliseconds since 1970
    // The file's path as the file system names it, byte for byte (a name need not be valid
    // UTF-8); empty when the record was made from the URL alone.
    QByteArray path;

    // The path to open: `path`, else the URL's.
    QByteArray nativePath() const {
        return path.isEmpty() ? QFile::encodeName(url.toLocalFile()) : path;
    }
    // A file URL for the path's bytes, percent-encoded (kept whole where they are not UTF-8).
    static QUrl fileUrl(const QByteArray& nativePath) {
        return QUrl::fromEncoded(QByteArrayLiteral("file://") + nativePath.toPercentEncoding("/"),
                                 QUrl::StrictMode);
    }
};

} // namespace quorvane
