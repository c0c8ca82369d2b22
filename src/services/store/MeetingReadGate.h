#pragma once

#include "models/Transcription.h"

#include <QList>
#include <QString>

#include <optional>

// Whether a meeting's stored values can be read. A value the store could not
// give reads as its default (no summary, no review items, no kept job), which
// must never be taken for the stored one: nothing of such a meeting is
// carried out of the program (a note, the agent prompt, a copy), where a note
// without its summary and transcript would replace a good one, and no step is
// paid for on it (see PaidStepGate).
class MeetingReadGate {
public:
    // Why nothing may be carried out of a meeting whose listed values could
    // not be read; nothing when the list is empty. The transcript is the
    // nearer reason, then the summary: they are what the user misses first.
    static std::optional<QString> refusal(const QList<Transcription::Attr>& unreadable);
    // The same for one meeting, reading what was not read yet. Nothing
    // without a meeting.
    static std::optional<QString> refusalNow(const Transcription* meeting);
};
