/*
 * Keeps two callbacks in function-local statics and forwards to them, so this code needs no
 * dependency on their provider. install() replaces both, and an empty callback turns its rule into
 * a no-op.
 */
#include "services/SpeakerAttendeeRules.h"

namespace SpeakerAttendeeRules {

namespace {
ApplyDefaults& applyDefaultsFn()
{
    static ApplyDefaults fn;
    return fn;
}
Unite& uniteFn()
{
    static Unite fn;
    return fn;
}
}

void install(ApplyDefaults applyDefaults, Unite unite)
{
    applyDefaultsFn() = std::move(applyDefaults);
    uniteFn() = std::move(unite);
}

void applyDefaultAttendees(Transcription& transcription, ModelContext& context)
{
    if (applyDefaultsFn())
        applyDefaultsFn()(transcription, context);
}

int uniteAttendees(Transcription& transcription)
{
    return uniteFn() ? uniteFn()(transcription) : 0;
}
}
