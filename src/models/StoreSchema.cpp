/*
 * Builds the store's one schema on the first call, from the descriptions the model classes own.
 */
#include "models/StoreSchema.h"

#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/RejectedSuggestion.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"

namespace StoreSchema {
const Schema& shared()
{
    // Takes declaration(), since entityDescription() would call back into this unfinished
    // initialisation.
    static const Schema schema(version,
        {&Customer::declaration(), &StoredParticipant::declaration(), &Transcription::declaration(), &SpeakerMapping::declaration(),
            &CustomPrompt::declaration(), &PromptResult::declaration(), &RejectedSuggestion::declaration()});
    return schema;
}
}
