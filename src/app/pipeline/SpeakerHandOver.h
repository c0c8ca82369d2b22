#pragma once

class AppState;
class Transcription;
struct TranscriptionResult;

// Where a finished transcript is handed to the speaker services: people are
// pre-assigned to the detected speakers, and a record whose speakers are all
// known for certain is confirmed without asking.
namespace SpeakerHandOver {
// Default attendees, one mapping per detected label, and for two speakers the
// swap check; true when the check swapped the pre-assignment.
bool preAssign(Transcription& record, const TranscriptionResult& result);
// Confirms the speakers when every mapping names a different person (never for
// a workshop); otherwise the record waits for the user's assignment.
void finalizeAfterPrefill(Transcription& record, AppState& state);
}
