#pragma once

#include "services/store/MeetingActionGate.h"

#include <QList>
#include <QString>

#include <optional>

class Transcription;

// One entry of a library row's context menu.
struct LibraryRowMenuEntry {
    enum class Kind { changeDate, reveal, summary, convertToWorkshop, revertWorkshop, transcribeAsWorkshop, markProcessed, remove };
    Kind kind = Kind::changeDate;
    // Also the action's object name.
    QString name;
    QString symbol;
    QString title;
    bool enabled = true;
    // Why a disabled entry cannot be chosen; empty otherwise.
    QString toolTip;
    // The action of the gate it offers, whose verdict it shows.
    std::optional<MeetingAction> action;
    // A line above the entry.
    bool separatorBefore = false;
};

// The entries of a library row's context menu for a meeting: which appear,
// and for each action that costs money, carries something out of the meeting
// or changes the library, whether it may be chosen now and why not, as the
// gate says (MeetingActionGate). The menu mirrors this list.
class LibraryRowMenuModel {
public:
    // `audioExists`: the meeting's audio file is on disk.
    static QList<LibraryRowMenuEntry> entries(const Transcription& meeting, bool loggedIn, bool audioExists);
};
