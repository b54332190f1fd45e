/*
 * Reports whether this process maps a file by a plain substring search of /proc/self/maps.
 */
#include "ProcessMaps.h"

#include <QFile>

namespace quorvane::test {

bool mappedInThisProcess(const QByteArray& pathPart) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(pathPart);
}

} // namespace quorvane::test
