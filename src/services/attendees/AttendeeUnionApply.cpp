/*
 * Extends a meeting's attendees by merging ids and then turning them back into person pointers.
 * vereinige handles one meeting, ranking existing attendees first, then the prioritised people,
 * then those from speaker mappings. repariereAlle groups the old link pairs by meeting and runs
 * vereinige on every meeting given.
 */
#include "services/attendees/AttendeeUnionApply.h"

#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/attendees/AttendeeUnion.h"

#include <QHash>

#include <algorithm>

namespace AttendeeUnionApply {

int vereinige(Transcription& transcription, const QList<StoredParticipant*>& vorrangig)
{
    if (transcription.isWorkshopMode())
        return 0;
    const QList<StoredParticipant*> existing = transcription.attendees();
    QList<SpeakerMapping*> mappings = transcription.speakerMappings();
    // New attendees are appended in this order, so it follows orderIndex and not the order in
    // which the mappings are returned.
    std::stable_sort(mappings.begin(), mappings.end(), [](SpeakerMapping* a, SpeakerMapping* b) { return a->orderIndex() < b->orderIndex(); });
    QList<StoredParticipant*> mappedList;
    for (SpeakerMapping* m : mappings)
        if (StoredParticipant* p = m->participant())
            mappedList.append(p);

    const QList<StoredParticipant*>& mapped = mappedList;
    QHash<QUuid, StoredParticipant*> byId;
    // Covers the same three lists that feed the merge, so every merged id finds its pointer below.
    // For a repeated id the first pointer wins, which favours the existing attendee.
    for (const QList<StoredParticipant*>* list : {&existing, &vorrangig, &mapped})
        for (StoredParticipant* p : *list)
            if (!byId.contains(p->id()))
                byId.insert(p->id(), p);

    QList<QUuid> first, second;
    for (StoredParticipant* p : existing)
        first.append(p->id());
    for (StoredParticipant* p : vorrangig)
        first.append(p->id());
    for (StoredParticipant* p : mapped)
        second.append(p->id());
    const QList<QUuid> ids = AttendeeUnion::merge(first, second);

    QList<QUuid> existingIds;
    for (StoredParticipant* p : existing)
        existingIds.append(p->id());
    // An unchanged list is not written back, so running this again on the same data changes
    // nothing.
    if (ids == existingIds)
        return 0;
    QList<StoredParticipant*> newList;
    for (const QUuid& id : ids)
        newList.append(byId.value(id));
    transcription.setAttendees(newList);
    // Repeats among the existing attendees collapse in the merge, so the list can shrink: A, A
    // becomes A, a difference of -1 that is reported as 0.
    return std::max<int>(0, int(newList.size() - existing.size()));
}

int repariereAlle(const std::vector<std::shared_ptr<Transcription>>& transcriptions,
    const std::vector<std::shared_ptr<StoredParticipant>>& personen, const QList<AttendeeLegacyHarvest::Paar>& altPaare)
{
    QHash<QUuid, StoredParticipant*> people;
    for (const auto& p : personen)
        if (!people.contains(p->id()))
            people.insert(p->id(), p.get());
    QHash<QUuid, QList<StoredParticipant*>> byMeeting;
    // Pairs whose person is no longer stored are dropped; the others keep their order, which
    // becomes the order of the added attendees.
    for (const auto& pair : altPaare)
        if (StoredParticipant* p = people.value(pair.person))
            byMeeting[pair.transkript].append(p);
    int total = 0;
    // A meeting without old pairs gets an empty list here and still gains the people from its
    // speaker mappings.
    for (const auto& t : transcriptions)
        total += vereinige(*t, byMeeting.value(t->id()));
    return total;
}

}
