#pragma once

#include "screenshots/RecentDesktopImage.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quorvane {

class ProcessCancellation;

// Finding recent screenshots in the desktop folders and decoding them small. Everything here
// reads files and may block: call it off the main thread (ScreenshotPasteLoader does for the
// paste).
namespace ScreenshotDiscovery {

// The most screenshots the picker keeps.
inline constexpr int maxCachedScreenshots = 18;
// The longer side of a thumbnail, in pixels.
inline constexpr int thumbnailMaxPixelSize = 220;

// True when the file name (any folder part is ignored) has one of the ten image extensions,
// in any case.
bool hasImageExtension(const QString& fileName);
// True when the name without its last extension contains a screenshot marker ("screenshot",
// "screen shot", "cleanshot", "clean shot", "shottr"), in any case. No file access.
bool isScreenshotName(const QString& fileName);
// The MIME type of an image file by its extension ("image/png" for "a.png"); absent for an
// extension that is not one of the ten image extensions.
std::optional<QString> mimeTypeFor(const QString& fileName);

// A file that passed the cheap tests: a regular file (not a link) with a screenshot name and an
// image extension, not hidden, not empty.
struct Candidate {
    QByteArray path; // as the file system names it, byte for byte
    qint64 sortDate = RecentDesktopImage::distantPast;
};
// The candidates of the folders, newest first; equal dates keep the listing order (folders in
// the order given). A folder that is empty, missing or unreadable adds nothing; a folder given
// twice is listed once. Nothing is opened.
std::vector<Candidate> listCandidates(const QStringList& folders);

// Decodes the file at a longer side of at most maxPixelSize (0: full size), orientation applied,
// never allocating the full picture of a file whose scaled decode the format supports. A null
// image when the file is not a regular file now, cannot be read, is damaged or would need more
// than the decoder's memory limit.
QImage decodeImage(const QByteArray& nativePath, int maxPixelSize);
QImage decodeImage(const QString& path, int maxPixelSize);

// The most bytes of a screenshot file put on the clipboard as they are: a screenshot of
// three 4K screens as PNG stays well below it. A larger file is pasted as its decoded picture.
inline constexpr qint64 maxPastedFileBytes = 64 * 1024 * 1024;

// The bytes of a regular file (never a FIFO, device or link); empty when it cannot be read or
// holds more than maxBytes (nothing is read then).
QByteArray readFileBytes(const QByteArray& nativePath, qint64 maxBytes);
QByteArray readFileBytes(const QString& path, qint64 maxBytes);

// The newest `limit` candidates that decode, newest first, each with its thumbnail. Files past
// the limit are never opened; a file that does not decode is replaced by the next. Stops early,
// returning what it has, when cancellation is cancelled.
std::vector<RecentDesktopImage>
loadRecentScreenshots(const QStringList& folders, int limit,
                      const ProcessCancellation* cancellation = nullptr);

} // namespace ScreenshotDiscovery
} // namespace quorvane
