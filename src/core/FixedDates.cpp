/*
 * Formats dates and moments by a given pattern or by Qt's ISO forms, neither of which follows the
 * user's locale settings.
 */
#include "core/FixedDates.h"

namespace FixedDates {

QString format(const QDate& date, const QString& pattern) { return date.toString(pattern); }

QString format(const QDateTime& moment, const QString& pattern) { return moment.toString(pattern); }

QString iso(const QDateTime& moment) { return moment.toString(Qt::ISODate); }

QString isoWithMs(const QDateTime& moment) { return moment.toString(Qt::ISODateWithMs); }

}
