/*
 * Derives what a library row shows from the values passed in; the functions keep no state between
 * calls. The dot takes its tone from statusTone, and shownTitle works on the title that
 * displayTitle has chosen. A value with nothing to show comes back as an empty optional or an
 * empty string.
 */
#include "presentation/library/TranscriptionRowRules.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "services/store/DemoModeService.h"

#include <QLocale>
#include <QRegularExpression>

namespace TranscriptionRowRules {

// Unlike the badge's statusTone, this one gives complete a success tone of its own; a status not
// named here reads as primary.
Tone statusTone(TranscriptionStatus status)
{
    switch (status) {
    case TranscriptionStatus::failed:
        return Tone::error;
    case TranscriptionStatus::needsSpeakerAssignment:
        return Tone::warning;
    case TranscriptionStatus::complete:
        return Tone::success;
    default:
        return Tone::primary;
    }
}

Dot dot(TranscriptionStatus status)
{
    switch (status) {
    case TranscriptionStatus::recording:
    case TranscriptionStatus::converting:
    case TranscriptionStatus::uploading:
    case TranscriptionStatus::transcribing:
    case TranscriptionStatus::analyzing:
        // The five running statuses fall to statusTone's default, so their dot is primary.
        return {statusTone(status), 0.6, true};
    default:
        return {statusTone(status), 0.4, false};
    }
}

QString displayTitle(const QString& title, const QUuid& id, bool demoMode) { return demoMode ? DemoModeService::meetingTitle(id) : title; }

QString displayCompanyName(const QString& name, const QUuid& id, bool demoMode) { return demoMode ? DemoModeService::companyName(id) : name; }

std::pair<QString, bool> shownTitle(const QString& displayTitle)
{
    if (displayTitle.isEmpty())
        return {localized("Unbenannt"), true};
    return {displayTitle, false};
}

QString companyText(const QStringList& displayNames)
{
    if (displayNames.isEmpty())
        return {};
    if (displayNames.size() == 1)
        return displayNames.first();
    // Three names A, B and C give "A +2".
    return displayNames.first() + QStringLiteral(" +") + QString::number(displayNames.size() - 1);
}

std::optional<QString> durationText(double seconds)
{
    // Negated so that not-a-number yields nothing as well.
    if (!(seconds > 0))
        return std::nullopt;
    return DurationFormatter::hms(seconds);
}

QString dateText(const QDateTime& meetingDate)
{
    // Converted before the time is cut off: 23:30 UTC already belongs to the next day at UTC+1.
    return L10n::longDate(meetingDate.toLocalTime().date());
}

std::optional<QString> summaryEntry(TranscriptionStatus status, bool loggedIn, const std::optional<QString>& summary)
{
    if (!loggedIn || (status != TranscriptionStatus::complete && status != TranscriptionStatus::failed))
        return std::nullopt;
    return summary && !summary->isEmpty() ? localized("Analyse neu generieren") : localized("Zusammenfassung erstellen");
}

bool startsSuccessCue(TranscriptionStatus from, TranscriptionStatus to, bool alreadyPlayed)
{
    // A change from complete to complete stays silent. The caller has to remember alreadyPlayed,
    // as nothing is kept here.
    return !alreadyPlayed && to == TranscriptionStatus::complete && from != TranscriptionStatus::complete;
}
}
