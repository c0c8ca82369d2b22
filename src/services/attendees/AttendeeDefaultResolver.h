#pragma once

#include <QList>
#include <QStringList>

class ModelContext;
class StoredParticipant;
class Transcription;

// Gives a meeting without attendees, once, the people it was set up with.
namespace AttendeeDefaultResolver {
void applyIfNeeded(Transcription& transcription, ModelContext& context);
// The people a meeting was set up with, in the order chosen: by id where the
// meeting keeps them (a person deleted since drops out). A meeting of an
// earlier edition keeps only names: a name is taken only where exactly one
// stored person carries it, so two people of one name are never guessed
// between and the speaker window asks.
QList<StoredParticipant*> expectedPeople(const Transcription& transcription, ModelContext& context);
// The names the backend gets as the meeting's known speakers: its people as
// they are named now (its attendees, else the people it was set up with),
// each name once; a meeting that knows only names sends those.
QStringList knownSpeakerNames(const Transcription& transcription, ModelContext& context);
}
