#pragma once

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
};

} // namespace quorvane
