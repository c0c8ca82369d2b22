/*
 * Turns the state of the open store and a meeting's unreadable values into the one sentence that
 * gives the reason. failure() settles the cause, and the text functions choose their wording by
 * it. refusalNow() takes the list from the meeting and hands it to refusal(), which picks the
 * value to name.
 */
#include "services/store/MeetingReadGate.h"

#include "localization/LocalizationService.h"
#include "services/store/DatabaseService.h"

MeetingReadGate::Failure MeetingReadGate::failure()
{
    // Asked first, so that shared() is reached only while a store is open.
    if (!DatabaseService::isStarted())
        return Failure::damage;
    DatabaseService& store = DatabaseService::shared();
    // Damage outranks an incomplete read: a store with both yields damage, and so does one with
    // neither.
    return !store.damage() && store.modelContainer().incompleteRead() ? Failure::failedRead : Failure::damage;
}

QString MeetingReadGate::unreadableText(Value value, Failure why)
{
    const bool damage = why == Failure::damage;
    switch (value) {
    case Value::transcript:
        return damage ? localized("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.")
                      : localized("Das Transkript dieses Meetings ließ sich nicht aus der Bibliotheksdatei lesen.");
    case Value::summary:
        return damage ? localized("Die Zusammenfassung dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.")
                      : localized("Die Zusammenfassung dieses Meetings ließ sich nicht aus der Bibliotheksdatei lesen.");
    case Value::reviewItems:
        return damage ? localized("Die Prüfpunkte dieses Meetings können nicht gelesen werden: die Bibliotheksdatei ist beschädigt.")
                      : localized("Die Prüfpunkte dieses Meetings ließen sich nicht aus der Bibliotheksdatei lesen.");
    // No sentence of its own: it leaves the switch for the general one below.
    case Value::other:
        break;
    }
    return damage ? localized("Ein Teil dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.")
                  : localized("Ein Teil dieses Meetings ließ sich nicht aus der Bibliotheksdatei lesen.");
}

QString MeetingReadGate::transcriptTitle(Failure why)
{
    return why == Failure::damage ? localized("Transkript beschädigt") : localized("Transkript nicht lesbar");
}

QString MeetingReadGate::badgeText(Failure why) { return why == Failure::damage ? localized("Beschädigt") : localized("Nicht lesbar"); }

std::optional<QString> MeetingReadGate::refusal(const QList<Transcription::Attr>& unreadable)
{
    // From here on one sentence stands for the whole list: with Summary and RawTranscriptText both
    // unreadable, the transcript's is returned. Review items alone get the general one.
    if (unreadable.isEmpty())
        return std::nullopt;
    using T = Transcription;
    if (unreadable.contains(T::UtterancesData) || unreadable.contains(T::TranscriptText) || unreadable.contains(T::RawTranscriptText))
        return unreadableText(Value::transcript);
    if (unreadable.contains(T::Summary))
        return unreadableText(Value::summary);
    return unreadableText(Value::other);
}

std::optional<QString> MeetingReadGate::refusalNow(const Transcription* meeting)
{
    return meeting ? refusal(meeting->unreadableValues()) : std::nullopt;
}
