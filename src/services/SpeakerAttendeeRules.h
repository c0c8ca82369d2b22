#pragma once

#include <functional>

class ModelContext;
class Transcription;

// The two attendee rules the speaker steps rely on: the default attendees
// from the expected names (before labels are resolved against attendees) and
// the union of attendees with the speaker-mapped people (at confirmation).
// They live with the attendee service, which installs them here.
namespace SpeakerAttendeeRules {

using ApplyDefaults = std::function<void(Transcription&, ModelContext&)>;
using Unite = std::function<int(Transcription&)>;

void install(ApplyDefaults applyDefaults, Unite unite);

// No-op until installed.
void applyDefaultAttendees(Transcription& transcription, ModelContext& context);
// How many attendees the list gained; 0 until installed.
int uniteAttendees(Transcription& transcription);
}
