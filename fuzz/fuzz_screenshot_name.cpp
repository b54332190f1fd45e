// Any bytes as a file name met while scanning for screenshots: the name tests must agree
// with each other, ignore the folder part, and ignore ASCII case.
#include "FuzzFiles.h"
#include "screenshots/ScreenshotDiscovery.h"

#include <QFile>

using namespace quorvane;
using namespace quorvane::ScreenshotDiscovery;

namespace {

// True when every UTF-16 unit is below 0x80, and also for an empty name.
bool isAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString name = QFile::decodeName(bytes);
    const bool image = hasImageExtension(name);
    const bool screenshot = isScreenshotName(name);
    const std::optional<QString> mime = mimeTypeFor(name);
    // mimeTypeFor must give a type for exactly the names that hasImageExtension accepts.
    if (mime.has_value() != image)
        fuzz::fail("mimeTypeFor and hasImageExtension disagree", bytes);
    if (mime && !mime->startsWith(QLatin1String("image/")))
        fuzz::fail("an image extension with a MIME type that is not an image", bytes);
    // The folder put in front is itself named like a screenshot image, so a test that reads the
    // whole path rather than its last part would answer differently.
    if (!name.contains(QLatin1Char('/'))) {
        const QString inFolder = QStringLiteral("/home/user/Screenshot folder.png/") + name;
        if (hasImageExtension(inFolder) != image || isScreenshotName(inFolder) != screenshot)
            fuzz::fail("the folder part changed the answer", bytes);
    }
    // Only ASCII names get the case check, since case mapping of other letters can change a name
    // in more than its case.
    if (isAscii(name)) {
        for (const QString& variant : {name.toUpper(), name.toLower()}) {
            if (hasImageExtension(variant) != image || isScreenshotName(variant) != screenshot ||
                mimeTypeFor(variant) != mime)
                fuzz::fail("letter case changed the answer", bytes);
        }
    }
    return 0;
}
