#pragma once

#include "platform/persistence/EntityDescription.h"

// The seven entities of the library's store, in schema order (their Z_ENT
// numbers 1 to 7): Customer, StoredParticipant, Transcription, SpeakerMapping,
// CustomPrompt, PromptResult, RejectedSuggestion.
namespace StoreSchema {
const Schema& shared();
inline const QString version = QStringLiteral("1.0.0");
}
