/*
 * Reads a day and clock time as if they were UTC, then has `resolve` search for the zone offset
 * under which that reading holds, while `at` supplies the offset lookup for the given zone or the
 * system's.
 */
#include "core/LocalTimes.h"

#include <optional>

namespace LocalTimes {

qint64 resolve(qint64 wallSeconds, const std::function<int(qint64)>& offsetAt)
{
    // The offsets a day either side bound every change that can touch this
    // clock time; no zone changes twice within a day.
    constexpr qint64 day = 24 * 3600;
    const int before = offsetAt(wallSeconds - day);
    std::optional<qint64> first;
    for (const int offset : {before, offsetAt(wallSeconds), offsetAt(wallSeconds + day)}) {
        const qint64 moment = wallSeconds - offset;
        if (offsetAt(moment) == offset && (!first || moment < *first))
            first = moment;
    }
    // No offset fits in a skipped hour: 02:30 with +1 gives 01:30 UTC, where +2 already holds, and
    // with +2 gives 00:30 UTC, where +1 still holds. Taking +1 shows 03:30.
    return first.value_or(wallSeconds - before);
}

QDateTime at(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime wall(date, time, Qt::UTC);
    const qint64 moment = resolve(wall.toSecsSinceEpoch(), [&zone](qint64 seconds) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        return (zone.isValid() ? at.toTimeZone(zone) : at.toLocalTime()).offsetFromUtc();
    });
    // `resolve` works in whole seconds, so the milliseconds are added back here.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(moment * 1000 + time.msec(), Qt::UTC);
    return zone.isValid() ? utc.toTimeZone(zone) : utc.toLocalTime();
}

QDateTime onDay(const QDateTime& moment, const QDate& day) { return at(day, moment.toLocalTime().time()); }

}
