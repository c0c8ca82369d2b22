#include "services/store/PaidStepGate.h"

#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingReadGate.h"

std::optional<QString> PaidStepGate::refusal(bool storeDamaged, bool transcriptUnreadable)
{
    // The meeting's own reason is the nearer one: it is what the user sees
    // on the screen the step was asked from.
    if (transcriptUnreadable)
        return MeetingReadGate::unreadableText(MeetingReadGate::Value::transcript);
    if (storeDamaged && MeetingReadGate::failure() == MeetingReadGate::Failure::failedRead)
        return localized("Die Bibliotheksdatei ließ sich nicht vollständig lesen: kostenpflichtige Schritte starten nicht, "
                         "weil ihr Ergebnis nicht gespeichert werden könnte.");
    if (storeDamaged)
        return localized("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                         "weil ihr Ergebnis nicht gespeichert werden könnte.");
    return std::nullopt;
}

std::optional<QString> PaidStepGate::refusalNow(const Transcription* meeting)
{
    // Any value of the meeting that cannot be read is the nearer reason; the
    // transcript's words are the same as refusal() gives.
    if (const auto unreadable = MeetingReadGate::refusalNow(meeting))
        return unreadable;
    return refusal(DatabaseService::isStarted() && DatabaseService::shared().writesStopped(), false);
}
