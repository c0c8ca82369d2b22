#include "services/pricing/CostEstimator.h"

#include <cmath>
#include <limits>

QString CostEstimator::formatDurationMinutes(double seconds)
{
    const double minutes = std::ceil(seconds / 60.0);
    // Lengths that are no number count as the minimum; absurdly long ones are capped.
    qint64 n = 1;
    if (minutes >= 9.2e18)
        n = std::numeric_limits<qint64>::max();
    else if (minutes >= 1)
        n = qint64(minutes);
    return QString::number(n) + QStringLiteral(" min");
}
