#pragma once

#include "services/speakers/SpeakerConfirmationService.h"

class AppState;
class Transcription;

namespace SpeakerConfirmationService {
// Confirms with the application state's own ticker.
bool confirm(Transcription& transcription, AppState& appState);
}
