#pragma once

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

class ModelContext;
class StoredParticipant;
class Transcription;

// Gives a meeting without attendees, once, the stored people whose names match
// the participant names expected for the recording.
namespace AttendeeDefaultResolver {
void applyIfNeeded(Transcription& transcription, ModelContext& context);
// People whose lower-cased name equals, contains or is contained in one of
// the lower-cased names; each person once, in the store's order.
std::vector<std::shared_ptr<StoredParticipant>> matchParticipants(const QStringList& names, ModelContext& context);
}
