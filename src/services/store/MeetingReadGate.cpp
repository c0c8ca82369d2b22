#include "services/store/MeetingReadGate.h"

#include "localization/LocalizationService.h"

std::optional<QString> MeetingReadGate::refusal(const QList<Transcription::Attr>& unreadable)
{
    if (unreadable.isEmpty())
        return std::nullopt;
    using T = Transcription;
    if (unreadable.contains(T::UtterancesData) || unreadable.contains(T::TranscriptText) || unreadable.contains(T::RawTranscriptText))
        return localized("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
    if (unreadable.contains(T::Summary))
        return localized("Die Zusammenfassung dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
    return localized("Ein Teil dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
}

std::optional<QString> MeetingReadGate::refusalNow(const Transcription* meeting)
{
    return meeting ? refusal(meeting->unreadableValues()) : std::nullopt;
}
