#pragma once

#include "services/attendees/AttendeeLegacyHarvest.h"

#include <QList>

#include <memory>
#include <vector>

class StoredParticipant;
class Transcription;

// Adds the people named by a meeting's speaker mappings (and, with priority,
// further given people) to its attendees, keeping the existing ones and their
// order. Neither operation saves.
namespace AttendeeUnionApply {
// The number of attendees gained; 0 for a workshop, which keeps its list.
int vereinige(Transcription& transcription, const QList<StoredParticipant*>& vorrangig);
int repariereAlle(const std::vector<std::shared_ptr<Transcription>>& transcriptions,
    const std::vector<std::shared_ptr<StoredParticipant>>& personen, const QList<AttendeeLegacyHarvest::Paar>& altPaare);
}
