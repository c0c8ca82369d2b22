/*
 * Turns counts, durations, dates and the hour into the strings the welcome page shows. The
 * functions keep no state, and their wording comes from the localization calls. Durations run
 * through a chain: recordedText handles seconds below a minute itself and passes whole minutes to
 * minutesText.
 */
#include "presentation/welcome/WelcomeRules.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"

#include <QDate>

#include <algorithm>

namespace WelcomeRules {
QString greetingText(int hour)
{
    // Whoever is still up in the small hours has not yet had a night.
    if (hour < kMorningFromHour)
        return localized("Guten Abend!");
    // Hours before 5 have returned already, so this is 5 to 11 only.
    if (hour <= 11)
        return localized("Guten Morgen!");
    if (hour > 17)
        return localized("Guten Abend!");
    return localized("Guten Tag!");
}

QString heroSubtitle(int transcriptCount)
{
    return transcriptCount != 0 ? localized("Bereit für dein nächstes Meeting?")
                                : localized("Starte deine erste Aufnahme — einfach auf den Button klicken.");
}

QString transcriptLabel(int transcriptCount)
{
    return transcriptCount == 1 ? localized("Transkript") : localized("Transkripte");
}

QString customerLabel(int customerCount)
{
    // German says "Unternehmen" for one and for many.
    if (LocalizationService::shared().isGerman())
        return localized("Unternehmen");
    // Written out here because the German word is the same for one and for many, so a single key
    // could not give two English forms.
    return customerCount == 1 ? QStringLiteral("Company") : QStringLiteral("Companies");
}

QString wordLabel(qint64 totalWords)
{
    return totalWords == 1 ? localized("Wort") : localized("Wörter");
}

QString minutesText(int totalMinutes)
{
    if (totalMinutes < 60)
        return QString::number(totalMinutes) + QLatin1Char(' ') + localized("Min.");
    // 125 minutes become 2 hours and 5 minutes.
    return L10n::hoursMinutes(totalMinutes / 60, totalMinutes % 60);
}

QString recordedText(qint64 totalSeconds)
{
    // Recordings of less than a minute in all are not nothing.
    if (totalSeconds > 0 && totalSeconds < 60)
        return QString::number(totalSeconds) + QLatin1Char(' ') + localized("Sek.");
    // A negative sum counts as 0, and 0 shows as minutes, not seconds. The division drops the
    // rest: 119 s is 1 minute.
    return minutesText(int(std::max<qint64>(0, totalSeconds) / 60));
}

QString formattedWordCount(qint64 totalWords)
{
    if (totalWords < 1000)
        return QString::number(totalWords);
    return L10n::thousands(totalWords);
}

qint64 countWords(QByteArrayView utf8) { return TextRules::spaceSeparatedWordCount(utf8); }

QString balanceText(qint64 cents)
{
    // QString::arg fills only numbered places such as %1, so this marker is replaced by hand.
    return localized("%@ Guthaben").replace(QStringLiteral("%@"), L10n::balanceMinutes(cents));
}

QString versionLine(const QString& version, const QString& build)
{
    return QStringLiteral("Halvora v") + version + QStringLiteral(" · Build ") + build;
}
QString releaseDateText(const QString& stored)
{
    // The whole string has to match the pattern: a date with a time behind it is invalid here and
    // is shown unchanged.
    const QDate date = QDate::fromString(stored, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? L10n::abbreviatedDate(date) : stored;
}
}
