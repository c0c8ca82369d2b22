#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <functional>

// A day and a clock time put together into a moment, here or in `zone`, read
// as calendars read them (RFC 5545). A clock time that the night of the
// spring change skips (02:30 in Berlin on the last Sunday of March) takes the
// offset from before the change: it is the moment the clock shows 03:30.
// Left to Qt it is no moment at all, and the meeting lost its date or, read
// as UTC, came out an hour late. A clock time the autumn night shows twice is
// its first, always: Qt picks one or the other by what the C library looked
// at last.
namespace LocalTimes {
QDateTime at(const QDate& date, const QTime& time, const QTimeZone& zone = QTimeZone());
// `moment` moved to `day`, its clock time kept as it reads here.
QDateTime onDay(const QDateTime& moment, const QDate& day);
// The same reading for any zone: `wallSeconds` are the clock's reading
// counted as if it were UTC, `offsetAt` the zone's offset in seconds at a
// moment in seconds since the epoch. Returns the moment in seconds.
qint64 resolve(qint64 wallSeconds, const std::function<int(qint64)>& offsetAt);
}
