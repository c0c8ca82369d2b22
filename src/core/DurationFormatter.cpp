#include "core/DurationFormatter.h"

#include <cmath>

namespace DurationFormatter {

QString hms(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return QStringLiteral("0:00");
    // Values beyond the 64-bit range never occur as durations; clamp so the
    // conversion stays defined.
    const double clamped = std::min(std::trunc(seconds), 9.2e18);
    const qint64 s = qint64(clamped);
    const qint64 sec = s % 60;
    const qint64 min = (s % 3600) / 60;
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(min).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(min, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
}

}
