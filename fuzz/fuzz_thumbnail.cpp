// Any bytes as a screenshot file, decoded at thumbnail size as the picker does it, and read
// whole as the paste does. A damaged file gives a null image; a thumbnail is never larger than
// asked.
#include "FuzzFiles.h"
#include "screenshots/ScreenshotDiscovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <bit>

using namespace quorvane;
using namespace quorvane::ScreenshotDiscovery;

namespace {

// The format Qt takes the file for, and how far its decode got: refused, or decoded to a
// thumbnail whose longer side falls in a power-of-two band.
void markOutcome(const QString& path, const QImage& thumbnail) {
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    const qsizetype format = formats.indexOf(QImageReader::imageFormat(path)) + 1;
    const int longer = std::max(thumbnail.width(), thumbnail.height());
    const std::size_t band = thumbnail.isNull() ? 0 : 1 + std::bit_width(unsigned(longer));
    fuzz::markOutcome(std::size_t(format) * 16 + std::min<std::size_t>(band, 15));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image plugins (JPEG, WebP, TIFF, ...) are found through the application's library
    // paths, as in the program.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString path = fuzz::writeScratchFile(input, QStringLiteral(" Screenshot.png"));
    const QImage thumbnail = decodeImage(path, thumbnailMaxPixelSize);
    if (!thumbnail.isNull() &&
        std::max(thumbnail.width(), thumbnail.height()) > thumbnailMaxPixelSize)
        fuzz::fail("a thumbnail larger than asked");
    markOutcome(path, thumbnail);
    if (readFileBytes(path, maxPastedFileBytes) != input)
        fuzz::fail("readFileBytes did not give the file's bytes");
    QFile::remove(path);
    return 0;
}
