#pragma once

#include <QString>

#include <optional>

class Transcription;

// Whether a step the backend charges for (a transcription, its retry, a
// summary, a profile review, a workshop run, a prompt) may start now. Such a
// step is only worth its money when its result can be kept: once the store is
// found damaged nothing more is written to it, and a meeting whose transcript
// cannot be read cannot be summarised or reviewed either.
class PaidStepGate {
public:
    // Why the step must not start; nothing when it may. `storeDamaged`: the
    // store was found damaged. `transcriptUnreadable`: the meeting the step
    // works on has a transcript the store could not give.
    static std::optional<QString> refusal(bool storeDamaged, bool transcriptUnreadable);
    // The same for the open store and, where the step works on one, that
    // meeting: any of its values that cannot be read refuses the step (see
    // MeetingReadGate). Nothing while no store is open.
    static std::optional<QString> refusalNow(const Transcription* meeting = nullptr);
};
