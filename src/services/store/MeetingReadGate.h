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
    // Why values of the library could not be read, or nothing is written to
    // it any more: its file was found damaged, or a read of it failed (an I/O
    // error, a network home gone stale, the file busy beyond the wait) and
    // the file itself may well be sound. One rule for every text that says
    // it, the main window's band's too.
    enum class Failure { damage, failedRead };
    // What the open store met: a failed read unless damage was found (the
    // first failed read stops every write; damage found then or later is
    // what the file has). Damage while no store is open.
    static Failure failure();

    // What of a meeting could not be read, and the sentence that says so.
    enum class Value { transcript, summary, reviewItems, other };
    static QString unreadableText(Value value, Failure why = failure());
    // The title over an unreadable transcript, and the detail's status badge.
    static QString transcriptTitle(Failure why = failure());
    static QString badgeText(Failure why = failure());

    // Why nothing may be carried out of a meeting whose listed values could
    // not be read; nothing when the list is empty. The transcript is the
    // nearer reason, then the summary: they are what the user misses first.
    static std::optional<QString> refusal(const QList<Transcription::Attr>& unreadable);
    // The same for one meeting, reading what was not read yet. Nothing
    // without a meeting.
    static std::optional<QString> refusalNow(const Transcription* meeting);
};
