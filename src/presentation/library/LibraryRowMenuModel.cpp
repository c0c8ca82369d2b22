/*
 * Builds the context menu of a library row as a plain list, in display order. The meeting's state,
 * the login and the presence of the audio file decide which entries appear. Whether a shown entry
 * can be chosen is a separate question: the gate answers it from one set of facts, and a refused
 * entry stays in the list, disabled, with the reason as its tooltip.
 */
#include "presentation/library/LibraryRowMenuModel.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "presentation/library/TranscriptionRowRules.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/ProcessedMarker.h"

namespace {
using Entry = LibraryRowMenuEntry;
using Kind = LibraryRowMenuEntry::Kind;

// Leaves the entry enabled and without an action, so one that is not passed through gated can be
// chosen whatever the gate says.
Entry entry(Kind kind, const char* name, const char* symbol, const QString& title, bool separatorBefore = false)
{
    Entry e;
    e.kind = kind;
    e.name = QString::fromLatin1(name);
    e.symbol = QString::fromLatin1(symbol);
    e.title = title;
    e.separatorBefore = separatorBefore;
    return e;
}

Entry gated(Entry e, MeetingAction action, const MeetingActionGate::Facts& facts)
{
    // One verdict fills both fields, so the tooltip belongs to the same decision as the enabled
    // state.
    const MeetingActionVerdict verdict = MeetingActionGate::decide(action, facts);
    e.action = action;
    e.enabled = verdict.mayRun();
    e.toolTip = verdict.refusal.value_or(QString());
    return e;
}
}

QList<LibraryRowMenuEntry> LibraryRowMenuModel::entries(const Transcription& t, bool loggedIn, bool audioExists)
{
    const MeetingActionGate::Facts facts = MeetingActionGate::factsOf(t);
    QList<Entry> out;
    out << gated(entry(Kind::changeDate, "libraryChangeDate", "calendar", localized("Datum ändern")), MeetingAction::edit, facts);
    // The desktop's file manager stands in for the Finder, as elsewhere.
    if (audioExists)
        out << entry(Kind::reveal, "libraryRevealAudio", "folder", localized("Im Dateimanager zeigen"), true);
    // No title means no entry; otherwise the returned text is the label.
    if (const auto title = TranscriptionRowRules::summaryEntry(t.status(), loggedIn, t.summary()))
        out << gated(entry(Kind::summary, "librarySummary", "sparkles", *title, true), MeetingAction::summary, facts);
    if (AppState::isWorkshopConvertible(t)) {
        // A convertible meeting gets exactly one of the two directions, and both count as an edit
        // for the gate.
        if (!t.isWorkshopMode())
            out << gated(entry(Kind::convertToWorkshop, "libraryConvertToWorkshop", "person.wave.2", localized("Als Workshop behandeln"), true),
                MeetingAction::edit, facts);
        else
            out << gated(entry(Kind::revertWorkshop, "libraryRevertWorkshop", "person.wave.2.fill", localized("Workshop-Modus aufheben"), true),
                MeetingAction::edit, facts);
    }
    // Without a login this entry is left out rather than disabled, unlike a refusal by the gate.
    if (AppState::isWorkshopRetranscribable(t) && loggedIn)
        out << gated(entry(Kind::transcribeAsWorkshop, "libraryTranscribeAsWorkshop", "person.wave.2", localized("Als Workshop transkribieren"), true),
            MeetingAction::transcribeAsWorkshop, facts);
    out << gated(entry(Kind::markProcessed, "libraryToggleProcessed", "checkmark.seal", ProcessedMarker::menueLabel(t.processedAt()), true),
        MeetingAction::markProcessed, facts);
    out << gated(entry(Kind::remove, "libraryDelete", "trash", localized("Löschen"), true), MeetingAction::remove, facts);
    return out;
}
