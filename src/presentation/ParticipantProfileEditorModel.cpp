/*
 * Keeps a profile draft apart from the stored text until it is saved. Loading records both the
 * stored text and the draft made from it, and later comparisons with these two tell a user's edit
 * from a change made elsewhere. The person's change signal drives followStoredProfile(), and
 * saveProfile() moves both records to the saved draft.
 */
#include "presentation/ParticipantProfileEditorModel.h"

#include "core/TextRules.h"
#include "models/StoredParticipant.h"
#include "platform/Clock.h"
#include "presentation/ParticipantDirectoryRules.h"

ParticipantProfileEditorModel::ParticipantProfileEditorModel(std::function<bool()> saveStore, QObject* parent)
    : QObject(parent)
    , saveStore_(std::move(saveStore))
{
}

void ParticipantProfileEditorModel::setParticipant(StoredParticipant* participant)
{
    // People are compared by id, so another object for the same person keeps the draft. Null is
    // never the same person, not even after null.
    const bool samePerson = participant && participant_ && participant->id() == participant_->id();
    // Without this, setting the same person again would leave two connections and handle each
    // change twice.
    if (participant_)
        disconnect(participant_, nullptr, this, nullptr);
    participant_ = participant;
    if (participant_)
        connect(participant_, &PersistentModel::changed, this, [this] {
            followStoredProfile();
            emit changed();
        });
    if (!samePerson)
        loadDraft();
    else
        followStoredProfile();
}

void ParticipantProfileEditorModel::followStoredProfile()
{
    if (!participant_ || participant_->profileMarkdown() == loadedStored_)
        return;
    // An edited draft is kept and loadedStored_ stays old, so storedChangedSinceLoad() goes on
    // reporting the difference.
    if (draft_ == loadedDraft_)
        loadDraft();
}

bool ParticipantProfileEditorModel::storedChangedSinceLoad() const
{
    return participant_ && !TextRules::canonicallyEqual(participant_->profileMarkdown(), loadedStored_);
}

void ParticipantProfileEditorModel::setDraft(const QString& draft)
{
    if (draft == draft_)
        return;
    draft_ = draft;
    emit changed();
}

bool ParticipantProfileEditorModel::isEmptyProfile() const
{
    return participant_ && ParticipantDirectoryRules::isEmptyProfile(participant_->profileMarkdown(), hasSavedOnce_);
}

bool ParticipantProfileEditorModel::saveEnabled() const
{
    return participant_
        && !ParticipantDirectoryRules::profileSaveDisabled(draft_, participant_->profileMarkdown(), hasSavedOnce_);
}

void ParticipantProfileEditorModel::loadDraft()
{
    const QString stored = participant_ ? participant_->profileMarkdown() : QString();
    loadedStored_ = stored;
    if (!stored.isEmpty()) {
        draft_ = stored;
        hasSavedOnce_ = true;
    } else {
        // The template also becomes loadedDraft_ below, so showing it does not count as an edit.
        draft_ = ParticipantDirectoryRules::profileTemplate();
        hasSavedOnce_ = false;
    }
    loadedDraft_ = draft_;
    emit changed();
}

bool ParticipantProfileEditorModel::hasUnsavedEdit() const
{
    // Typing back the loaded text, or exactly what is stored now, leaves nothing unsaved.
    return participant_ && draft_ != loadedDraft_ && draft_ != participant_->profileMarkdown();
}

bool ParticipantProfileEditorModel::saveProfile()
{
    if (!participant_)
        return false;
    // From now on the draft is what is stored, edited or not.
    loadedStored_ = draft_;
    loadedDraft_ = draft_;
    // A change signal from the setter runs followStoredProfile() inside this call. With both
    // records already updated it finds no difference and leaves the draft alone.
    participant_->setProfileMarkdown(draft_);
    participant_->setProfileLastUpdated(Clock::shared().now());
    // Without a save function the save counts as successful.
    const bool ok = !saveStore_ || saveStore_();
    // A failed save leaves the edit in the context, unsaved; it was logged by
    // the store and must not look like a success.
    if (ok) {
        hasSavedOnce_ = true;
        showSavedIndicator_ = true;
        Clock::shared().singleShot(2000, this, [this] { hideSavedIndicator(); });
        emit saved();
    }
    emit changed();
    return ok;
}

void ParticipantProfileEditorModel::hideSavedIndicator()
{
    if (!showSavedIndicator_)
        return;
    showSavedIndicator_ = false;
    emit changed();
}
