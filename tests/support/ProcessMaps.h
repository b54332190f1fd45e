#pragma once

#include <QByteArray>

namespace quorvane::test {

// Whether a file whose path contains `pathPart` (such as "/libsoxr.so") is mapped into this
// process now, by /proc/self/maps; false when that cannot be read.
bool mappedInThisProcess(const QByteArray& pathPart);

} // namespace quorvane::test
