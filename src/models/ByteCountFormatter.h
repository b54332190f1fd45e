#pragma once

#include <QString>

namespace quorvane {

// Formats a byte count the way file managers do, in decimal units: "Zero KB",
// "1 byte", "999 bytes", "32 KB", "32.2 MB", "1.08 GB". KB has no decimals, MB
// one, GB and above two; a zero fraction is dropped.
QString formatFileByteCount(qint64 bytes);

} // namespace quorvane
