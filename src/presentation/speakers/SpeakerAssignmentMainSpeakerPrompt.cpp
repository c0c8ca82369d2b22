// The question which known person is the meeting's main speaker, of
// SpeakerAssignmentViewModel.
#include "presentation/speakers/SpeakerAssignmentViewModel.h"

#include "app/AppState.h"
#include "core/TextRules.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"

namespace {
ModelContext& context() { return DatabaseService::shared().modelContext(); }
}

void SpeakerAssignmentViewModel::setShowMainSpeakerPrompt(bool on)
{
    if (showMainSpeakerPrompt_ == on)
        return;
    showMainSpeakerPrompt_ = on;
    emit showMainSpeakerPromptChanged();
}

void SpeakerAssignmentViewModel::setPromptSelectedMainName(const QString& name)
{
    if (promptSelectedMainName_ == name)
        return;
    promptSelectedMainName_ = name;
    emit stateChanged();
}

void SpeakerAssignmentViewModel::choosePromptMainSpeaker(const QUuid& id)
{
    // Name and id are set together so that promptPerson() can match them; an id that is not in the
    // list leaves the earlier choice as it is.
    for (StoredParticipant* p : std::as_const(allParticipants_)) {
        if (p->id() == id) {
            promptSelectedMainID_ = id;
            promptSelectedMainName_ = p->name();
            emit stateChanged();
            return;
        }
    }
}

// Finds whom the typed name means, comparing trimmed and folded names. The picked id counts only
// while its person still carries the typed name, so typing a different name overrides an earlier
// pick. With two people called "Anna", a picked id returns that one at once; without it the result
// is ambiguous and names nobody.
SpeakerAssignmentViewModel::PromptPerson SpeakerAssignmentViewModel::promptPerson() const
{
    const QString name = TextRules::fold(TextRules::trimWhitespace(promptSelectedMainName_));
    QList<StoredParticipant*> carriers;
    for (StoredParticipant* p : std::as_const(allParticipants_)) {
        if (TextRules::fold(TextRules::trimWhitespace(p->name())) != name)
            continue;
        if (promptSelectedMainID_ && p->id() == *promptSelectedMainID_)
            return {p, false};
        carriers.append(p);
    }
    if (carriers.size() > 1)
        return {nullptr, true};
    // With no carrier, value(0) yields a null pointer: the name is new, and
    // confirmMainSpeakerPrompt() creates a person for it.
    return {carriers.value(0), false};
}

void SpeakerAssignmentViewModel::confirmMainSpeakerPrompt()
{
    const QString name = TextRules::trimWhitespace(promptSelectedMainName_);
    if (name.isEmpty())
        return;
    // A person created and attendees replaced in a damaged store would look
    // kept and be gone at the next start.
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, *transcription_))
        return appState_.tellRefusal(*refusal);
    const PromptPerson named = promptPerson();
    // Stops before anything is created, since a guess between people of the same name could make
    // the wrong one main speaker.
    if (named.ambiguous)
        return;
    StoredParticipant* person = named.person;
    std::shared_ptr<StoredParticipant> created;
    if (!person) {
        const QList<Customer*> customers = transcription_->customers();
        // A new person belongs to the meeting's first customer, or to none when the meeting has no
        // customers.
        created = StoredParticipant::create(name, std::nullopt, std::nullopt, customers.isEmpty() ? nullptr : customers.first());
        context().insert(created);
        DatabaseService::shared().save();
        person = created.get();
    }
    // The list is replaced, not extended: workshopMainSpeaker() takes the first attendee, so the
    // chosen person must stand there before the auto mapping runs.
    transcription_->setAttendees({person});
    transcription_->setSmartDefaultApplied(true);
    DatabaseService::shared().save();
    applyWorkshopAutoMapping();
    // isDirty() compares against this copy, so the assignment as it stands after the auto mapping
    // becomes the new starting point and does not count as a change.
    initialMappings_ = mappings_;
    recomputeFilteredParticipants();
    setShowMainSpeakerPrompt(false);
    emit stateChanged();
}
