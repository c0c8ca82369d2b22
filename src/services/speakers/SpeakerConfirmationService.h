#pragma once

#include <QStringList>
#include <QUuid>

class AppState;
class SpeakerConfirmationTicker;
class Transcription;

// Ends the speaker work on a meeting: locks the assigned people into their
// mappings, counts them as used, makes them attendees, rebuilds the
// transcript text and moves the meeting on to its summary or to "complete".
namespace SpeakerConfirmationService {

inline constexpr auto kAutoConfirmedKey = "speakers.autoConfirmed";
inline constexpr auto kAutoSummaryKey = "analysis.autoSummary";

// Locks every mapping that names a person, sets each mapped person's use to
// the meetings that name him confirmed, unites the attendees with the mapped
// people, rebuilds the transcript text, sets "analyzing" (the automatic
// summary starts, not awaited) or "complete", saves the store once and then
// moves the ticker. True when the summary was started. Confirming again
// repeats all of it; the meeting still counts once. The overload
// taking only the application state (its own ticker) is in
// app/AppStateSpeakerConfirmation.h.
bool confirm(Transcription& transcription, SpeakerConfirmationTicker& ticker, AppState* appState);

// Remembers that this meeting was confirmed without the user. Entries are
// only ever added; a repeated id is not added twice.
void markAutoConfirmed(const QUuid& transcriptionID);

// The ids under "speakers.autoConfirmed"; a value that is not a list of texts
// reads as empty.
QStringList autoConfirmedIDs();

// "analysis.autoSummary": absent or not readable as a Boolean counts as on.
bool autoSummaryEnabled();
}
