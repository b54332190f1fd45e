/*
 * Gives wall-clock seconds, in millisecond steps, counted from a reference date
 * kReferenceDateUnixOffset seconds after the Unix epoch.
 */
#include "platform/linux/qt/SystemClock.h"

#include <QDateTime>

namespace quorvane {

double SystemClock::now() const {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0 -
           kReferenceDateUnixOffset;
}

} // namespace quorvane
