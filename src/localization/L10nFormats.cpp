// Dates, times and numbers of L10n in the interface's language, whatever the
// system's is.
#include "localization/L10n.h"

#include "localization/LocalizationService.h"

#include <QLocale>

#include <cmath>

namespace {

QString pick(const QString& de, const QString& en) { return LocalizationService::shared().isGerman() ? de : en; }

QLocale interfaceLocale() { return LocalizationService::shared().locale(); }

}

namespace L10n {

QString dateFieldFormat()
{
    // The short format's two-digit year reads as a day in the English order
    // ("3/12/26"); four digits leave no doubt which number is the year.
    QString format = interfaceLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString timeFieldFormat() { return interfaceLocale().timeFormat(QLocale::ShortFormat); }

QString numericDate(const QDate& date) { return interfaceLocale().toString(date, dateFieldFormat()); }

// Qt's locales have no medium style; the two languages' own order is written out.
QString abbreviatedDate(const QDate& date)
{
    return interfaceLocale().toString(date, pick(QStringLiteral("d. MMM yyyy"), QStringLiteral("MMM d, yyyy")));
}

QString longDate(const QDate& date)
{
    return interfaceLocale().toString(date, pick(QStringLiteral("d. MMMM yyyy"), QStringLiteral("MMMM d, yyyy")));
}

QString dayAndMonth(const QDate& date)
{
    return interfaceLocale().toString(date, pick(QStringLiteral("d. MMM"), QStringLiteral("MMM d")));
}

QString timeOfDay(const QTime& time) { return interfaceLocale().toString(time, timeFieldFormat()); }

QString numericDateTime(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    return numericDate(local.date()) + QStringLiteral(", ") + timeOfDay(local.time());
}

QString abbreviatedDateTime(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    return abbreviatedDate(local.date()) + QStringLiteral(", ") + timeOfDay(local.time());
}

QString fullDateTime(const QDateTime& moment)
{
    const QDateTime local = moment.toLocalTime();
    return interfaceLocale().toString(local.date(), pick(QStringLiteral("dddd, d. MMMM yyyy"), QStringLiteral("dddd, MMMM d, yyyy")))
        + QStringLiteral(", ") + timeOfDay(local.time());
}

QString decimal(double value, int decimals)
{
    // No text for values that are no number: they show as zero.
    if (!std::isfinite(value))
        value = 0;
    return LocalizationService::shared().locale().toString(value, 'f', decimals);
}

QString thousands(qint64 count)
{
    // The "k" already stands for a group of three digits: a separator inside
    // the figure as well would read "20.098,7k".
    QLocale locale = LocalizationService::shared().locale();
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(double(count) / 1000.0, 'f', 1) + QLatin1Char('k');
}

QString euros(qint64 cents) { return decimal(double(cents) / 100.0, 2); }

}
