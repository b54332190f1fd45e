// Any text as QUORVANE_MODEL_HUB: the base URL used is the default or an http(s) URL with a
// host, no query, no fragment and no trailing slash, so model paths can follow it.
#include "FuzzFiles.h"
#include "models/ModelCatalog.h"

#include <QUrl>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString base = modelHubBaseURLFrom(QString::fromLocal8Bit(input));
    const QString fallback = modelHubBaseURLFrom(QString());
    if (base == fallback)
        return 0;
    const QUrl url(base + QStringLiteral("/hollewain/whisper.cpp/resolve/main/model.bin"),
                   QUrl::StrictMode);
    const bool usable =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) &&
        !url.hasQuery() && !url.hasFragment();
    if (!usable || base.endsWith(QLatin1Char('/')))
        fuzz::fail("an unusable model hub accepted", input);
    return 0;
}
