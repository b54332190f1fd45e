/*
 * Returns the build-defined QUORVANE_VERSION string as a QString.
 */
#include "platform/ProgramVersion.h"

namespace quorvane {

QString programVersion() {
    return QStringLiteral(QUORVANE_VERSION);
}

} // namespace quorvane
