/*
 * Switches a meeting's processed mark, which is stored as a time: a value means marked, none means
 * unmarked. umschalten() asks the gate, sets what naechsterWert() gives, then saves and logs.
 */
#include "services/store/ProcessedMarker.h"

#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"
#include "platform/AppLogger.h"
#include "services/store/MeetingActionGate.h"

static constexpr auto kLogSource = "Halvora/ProcessedMarker";

namespace ProcessedMarker {

// The toggle itself, free of clock and store: a set time gives nothing, which clears the mark, and
// no time gives jetzt.
std::optional<QDateTime> naechsterWert(const std::optional<QDateTime>& aktuell, const QDateTime& jetzt)
{
    if (aktuell)
        return std::nullopt;
    return jetzt;
}

std::optional<QString> umschalten(Transcription& transcription, ModelContext& context)
{
    // Must come before the setter, so that a refused toggle leaves the meeting untouched.
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::markProcessed, transcription)) {
        AppLogger::shared().warning(QStringLiteral("Processed mark not changed: ") + *refusal, kLogSource);
        return refusal;
    }
    transcription.setProcessedAt(naechsterWert(transcription.processedAt(), Clock::shared().now()));
    context.save();
    AppLogger::shared().info(QStringLiteral("P78 processed toggle: markiert=%1")
                                 .arg(transcription.processedAt() ? QStringLiteral("true") : QStringLiteral("false")),
        kLogSource);
    return std::nullopt;
}

// Names what the next toggle would do, not the present state.
QString menueLabel(const std::optional<QDateTime>& processedAt)
{
    return processedAt ? localized("Markierung entfernen") : localized("Als verarbeitet markieren");
}

}
