/*
 * Works out whom a meeting was set up with and uses that in two ways. applyIfNeeded writes the
 * people from expectedPeople into the attendees and sets a flag so that it happens once, while
 * knownSpeakerNames only reads and returns names. In both, a stored id list takes precedence over
 * stored names.
 */
#include "services/attendees/AttendeeDefaultResolver.h"

#include "core/TextRules.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"

#include <QHash>
#include <QSet>

namespace AttendeeDefaultResolver {

namespace {
QString nameForm(const QString& name) { return TextRules::trimWhitespaceAndNewlines(TextRules::fold(name)); }
}

QList<StoredParticipant*> expectedPeople(const Transcription& transcription, ModelContext& context)
{
    QList<StoredParticipant*> out;
    const std::optional<QList<QUuid>> ids = transcription.expectedParticipantIDs();
    // An id list that is present but empty still switches the names off: the meeting then expects
    // nobody.
    const QStringList names = ids ? QStringList() : transcription.expectedParticipants();
    if ((ids && ids->isEmpty()) || (!ids && names.isEmpty()))
        return out;
    const auto people = context.fetch<StoredParticipant>();
    if (ids) {
        QHash<QUuid, StoredParticipant*> byID;
        for (const auto& p : people)
            byID.insert(p->id(), p.get());
        // Walking the ids rather than the people keeps the chosen order; unknown ids look up as
        // null and are skipped, repeated ones are added once.
        for (const QUuid& id : *ids)
            if (StoredParticipant* p = byID.value(id); p && !out.contains(p))
                out.append(p);
        return out;
    }
    QHash<QString, QList<StoredParticipant*>> byName;
    for (const auto& p : people)
        byName[nameForm(p->name())].append(p.get());
    for (const QString& name : names) {
        const QList<StoredParticipant*> carriers = byName.value(nameForm(name));
        // An unknown name looks up as an empty list, so no carrier and several carriers are both
        // passed over.
        if (carriers.size() == 1 && !out.contains(carriers.first()))
            out.append(carriers.first());
    }
    return out;
}

QStringList knownSpeakerNames(const Transcription& transcription, ModelContext& context)
{
    QList<StoredParticipant*> people = transcription.attendees();
    if (people.isEmpty() && transcription.expectedParticipantIDs())
        people = expectedPeople(transcription, context);
    // Where ids exist but none resolves any more, the result stays empty instead of falling back
    // to the stored names.
    if (people.isEmpty() && !transcription.expectedParticipantIDs())
        return transcription.expectedParticipants();
    // The backend is given the words it may hear, not a head count (that is
    // the speaker count): two people of one name are one name to it.
    QStringList out;
    QSet<QString> seen;
    // The set grows only for a new name. Its key is the composed form, so "ü" as one character or
    // as "u" plus a combining mark counts as the same, while the output keeps the stored spelling.
    for (StoredParticipant* p : people) {
        const qsizetype before = seen.size();
        seen.insert(p->name().normalized(QString::NormalizationForm_C));
        if (seen.size() > before)
            out.append(p->name());
    }
    return out;
}

void applyIfNeeded(Transcription& transcription, ModelContext& context)
{
    if (transcription.smartDefaultApplied() || !transcription.attendees().isEmpty())
        return;
    const QList<StoredParticipant*> result = expectedPeople(transcription, context);
    if (!result.isEmpty())
        transcription.setAttendees(result);
    // Set even when nobody was found, so people stored later do not fill this meeting on another
    // call.
    transcription.setSmartDefaultApplied(true);
    context.save();
}

}
