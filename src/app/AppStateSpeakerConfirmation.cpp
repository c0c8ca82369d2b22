/*
 * Adapts the service's three-argument confirm for callers holding only an AppState.
 */
#include "app/AppStateSpeakerConfirmation.h"

#include "app/AppState.h"

namespace SpeakerConfirmationService {
bool confirm(Transcription& transcription, AppState& appState)
{
    // The third argument selects the other overload; this one never calls itself.
    return confirm(transcription, appState.speakerConfirmationTicker(), &appState);
}
}
