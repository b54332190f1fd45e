/*
 * Formats a signed byte count in decimal units, rounding for each unit and moving up a unit
 * whenever the rounded value reaches 1,000.
 */
#include "models/ByteCountFormatter.h"

#include <array>
#include <cmath>

namespace quorvane {

QString formatFileByteCount(qint64 bytes) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    // The code works on the magnitude and prepends the minus sign afterwards, so -1 gives "-1
    // byte".
    const bool negative = bytes < 0;
    const double magnitude = std::fabs(static_cast<double>(bytes));
    const QString sign = negative ? QStringLiteral("-") : QString();
    if (magnitude == 1)
        return sign + QStringLiteral("1 byte");
    if (magnitude < 1000)
        return sign + QStringLiteral("%1 bytes").arg(static_cast<qint64>(magnitude));

    struct Unit {
        const char* name;
        int decimals;
    };
    constexpr std::array<Unit, 6> units{
        {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = magnitude / 1000.0;
    std::size_t i = 0;
    // Example: 1,080,732,091 bytes rounds to 1080732 KB, then 1080.7 MB, both at or above 1,000,
    // and finally 1.08 GB. EB is the last unit, so no further step happens there.
    for (;;) {
        const double scale = std::pow(10.0, units[i].decimals);
        const double rounded = std::round(value * scale) / scale;
        // 999.96 KB rounds to 1,000 KB: say 1 MB instead.
        if (rounded >= 1000.0 && i + 1 < units.size()) {
            value /= 1000.0;
            ++i;
            continue;
        }
        QString number = QString::number(rounded, 'f', units[i].decimals);
        // Trailing zeros are trimmed only after a decimal point, so 10 KB keeps its zero while
        // "1.0" MB becomes 1 MB.
        if (number.contains(QLatin1Char('.'))) {
            while (number.endsWith(QLatin1Char('0')))
                number.chop(1);
            if (number.endsWith(QLatin1Char('.')))
                number.chop(1);
        }
        return sign + number + QLatin1Char(' ') + QLatin1String(units[i].name);
    }
}

} // namespace quorvane
