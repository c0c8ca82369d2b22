#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates that machines and file names read: fixed patterns with ASCII digits in
// the Gregorian calendar, the same in every language and region. A date a
// screen shows is L10n's (localization/L10n.h); tools/check-dates keeps every
// other way of writing a date out of the program.
namespace FixedDates {
// `pattern` as QDate::toString reads it, e.g. "yyyy-MM-dd".
QString format(const QDate& date, const QString& pattern);
QString format(const QDateTime& moment, const QString& pattern);
// ISO 8601 with seconds and the moment's offset ("2026-12-16T14:05:00Z").
QString iso(const QDateTime& moment);
// ISO 8601 with milliseconds.
QString isoWithMs(const QDateTime& moment);
}
