#pragma once

#include "platform/persistence/EntityDescription.h"

// The seven entities of the library's store, in schema order (their Z_ENT
// numbers 1 to 7): Customer, StoredParticipant, Transcription, SpeakerMapping,
// CustomPrompt, PromptResult, RejectedSuggestion.
namespace StoreSchema {
const Schema& shared();
// Raised when a build of an earlier version could no longer write the file
// it finds: such a build refuses a store of a newer version instead of
// opening it. 1.1.0: the text index's triggers call functions that only
// builds from then on register, so an earlier build's every save of a meeting
// would fail.
inline const QString version = QStringLiteral("1.1.0");
}
