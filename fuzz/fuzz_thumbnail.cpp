// Any bytes as a screenshot file, decoded at thumbnail size as the picker does it, and read
// whole as the paste does. A damaged file gives a null image; a thumbnail is never larger than
// asked.
#include "FuzzFiles.h"
#include "screenshots/ScreenshotDiscovery.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>

using namespace quorvane;
using namespace quorvane::ScreenshotDiscovery;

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
    if (readFileBytes(path) != input)
        fuzz::fail("readFileBytes did not give the file's bytes");
    QFile::remove(path);
    return 0;
}
