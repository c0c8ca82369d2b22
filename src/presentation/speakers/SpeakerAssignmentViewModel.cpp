/*
 * Keeps a working copy of who speaks under which label while the user edits it, and writes it to
 * the meeting's SpeakerMapping rows on confirmation. open() has to run first: it makes sure the
 * rows exist, caches them, copies them into mappings_ and takes the snapshot initialMappings_ to
 * compare against. Edits then change mappings_ and emit stateChanged, while
 * mergeLabelToMainSpeaker also writes its row at once. The people on offer pass through three
 * lists, from all to filtered to search-filtered, and a change at one stage recomputes those after
 * it. saveMappings and requestClose both end in performClose, which undoes what was prepared but
 * not confirmed.
 */
#include "presentation/speakers/SpeakerAssignmentViewModel.h"

#include "app/AppState.h"
#include "app/AppStateSpeakerConfirmation.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "presentation/PersonNames.h"
#include "services/attendees/AttendeeDefaultResolver.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
ModelContext& context() { return DatabaseService::shared().modelContext(); }

}

// ---------------------------------------------------------------------------
// Life

SpeakerAssignmentViewModel::SpeakerAssignmentViewModel(AppState& appState, std::shared_ptr<Transcription> transcription, QObject* parent)
    : QObject(parent)
    , appState_(appState)
    , transcription_(std::move(transcription))
{
    reloadAllParticipants();
    EntityEvents& people = context().events<StoredParticipant>();
    // The store query follows additions and deletions; the offered lists are
    // recomputed only when the number of people changes. A new person joins
    // the context before its company is linked, so the query is read again
    // once the change that inserted it is complete.
    auto follow = [this] {
        // Several insertions or removals in a row share one queued reload.
        if (reloadPending_)
            return;
        reloadPending_ = true;
        // Passing this as the context object means the queued call is dropped if the view model is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] {
            // Cleared before the reload, so an event that arrives while it runs can queue another
            // one.
            reloadPending_ = false;
            const qsizetype before = allParticipants_.size();
            reloadAllParticipants();
            dropDeletedPeople();
            if (allParticipants_.size() != before)
                recomputeFilteredParticipants();
        }, Qt::QueuedConnection);
    };
    connect(&people, &EntityEvents::inserted, this, follow);
    connect(&people, &EntityEvents::removed, this, follow);
    // The window stays open while the meeting is transcribed anew or the
    // store is found damaged.
    connect(transcription_.get(), &PersistentModel::changed, this, &SpeakerAssignmentViewModel::meetingChanged);
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &SpeakerAssignmentViewModel::meetingChanged);
}

SpeakerAssignmentViewModel::~SpeakerAssignmentViewModel() = default;

void SpeakerAssignmentViewModel::reloadAllParticipants()
{
    const auto fetched = context().fetch<StoredParticipant>({}, [](const StoredParticipant& a, const StoredParticipant& b) {
        return TextRules::localizedStandardCompare(a.name(), b.name()) < 0;
    });
    allParticipants_.clear();
    allParticipants_.reserve(qsizetype(fetched.size() + createdHere_.size()));
    for (const auto& p : fetched)
        allParticipants_.append(p.get());
    // The names typed here, not stored yet, are offered as the stored ones.
    for (const PersonRef& p : std::as_const(createdHere_))
        allParticipants_.append(p.get());
    // The typed people were appended behind the sorted stored ones, so the whole list is sorted
    // again. The sort is stable: of two equal names the stored person stays ahead of the typed
    // one.
    std::stable_sort(allParticipants_.begin(), allParticipants_.end(), [](const StoredParticipant* a, const StoredParticipant* b) {
        return TextRules::localizedStandardCompare(a->name(), b->name()) < 0;
    });
}

void SpeakerAssignmentViewModel::dropDeletedPeople()
{
    // A deleted person can no longer be assigned: the confirmation would
    // drop him without a word while the card still showed his name.
    QMap<QString, QStringList> labelsOf;
    for (auto it = mappings_.begin(); it != mappings_.end(); ++it)
        if (it.value() && it.value()->isDeleted()) {
            labelsOf[it.value()->name()].append(it.key());
            // The key stays and only the person goes, which leaves the label in the same state as
            // one that initializeMappings found without a person.
            it.value().reset();
        }
    // The snapshot loses the person too. Otherwise the deletion alone would make the two maps
    // differ where the user changed nothing.
    for (auto it = initialMappings_.begin(); it != initialMappings_.end(); ++it)
        if (it.value() && it.value()->isDeleted())
            it.value().reset();
    // Typed people are not in the context, so find() would miss them and each reload would take
    // away their presence mark.
    const auto typedHere = [this](const QUuid& id) {
        return std::any_of(createdHere_.cbegin(), createdHere_.cend(), [&id](const PersonRef& p) { return p->id() == id; });
    };
    for (auto it = presentIDs_.begin(); it != presentIDs_.end();)
        it = context().find<StoredParticipant>(*it) || typedHere(*it) ? std::next(it) : presentIDs_.erase(it);
    // An undo after this point would put the deleted person back on the label.
    if (undoParticipant_ && undoParticipant_->isDeleted()) {
        undoParticipant_.reset();
        undoSpeakerLabel_.reset();
    }
    if (labelsOf.isEmpty())
        return;
    for (auto it = labelsOf.cbegin(); it != labelsOf.cend(); ++it)
        deletedPeopleNotes_.append(L10n::deletedPersonUnassigned(it.key(), it.value()));
    emit stateChanged();
}

// Turns a raw pointer into a shared reference, with null giving an empty one. The maps hold such
// references, so a person can still be asked for isDeleted() and name() after the store has
// dropped them.
SpeakerAssignmentViewModel::PersonRef SpeakerAssignmentViewModel::ref(StoredParticipant* p)
{
    return p ? p->sharedAs<StoredParticipant>() : PersonRef();
}

void SpeakerAssignmentViewModel::open()
{
    // The order matters: the rows must exist before they are cached, and the working map is built
    // from the cache.
    ensureSpeakerMappingsExist();
    cacheSpeakerData();
    initializeMappings();
    contextMode_ = transcription_->speakerAttributionUnreliable() || appState_.speakerAssignmentPresetContextMode;
    // The preset counts for one opening; left on, it would force context mode on the next meeting
    // as well.
    appState_.speakerAssignmentPresetContextMode = false;
    presentIDs_.clear();
    for (StoredParticipant* p : transcription_->attendees())
        presentIDs_.insert(p->id());
    // A workshop without automatic detection is prefilled from its attendees. With no attendees
    // there is nobody to prefill, so the user is asked for the main speaker instead.
    if (transcription_->isWorkshopMode() && !transcription_->autoDetectSpeakers()) {
        if (!transcription_->attendees().isEmpty())
            applyWorkshopAutoMapping();
        else
            setShowMainSpeakerPrompt(true);
    }
    // Taken after the workshop prefill, so that names filled in automatically do not count as
    // changes by the user.
    initialMappings_ = mappings_;
    recomputeFilteredParticipants();
    emit stateChanged();
}

void SpeakerAssignmentViewModel::ensureSpeakerMappingsExist()
{
    // Rows are created only when the meeting has none, so assignments stored earlier are left as
    // they are.
    if (!transcription_->speakerMappings().isEmpty())
        return;
    const QStringList detected = transcription_->detectedSpeakers();
    if (detected.isEmpty())
        return;
    QList<SpeakerMapping*> created;
    for (int i = 0; i < detected.size(); ++i) {
        auto m = SpeakerMapping::create(detected[i], i, nullptr);
        context().insert(m);
        // The local reference ends with each pass, so these raw pointers rely on the context
        // holding the rows inserted just before.
        created.append(m.get());
    }
    transcription_->setSpeakerMappings(created);
    DatabaseService::shared().save();
}

void SpeakerAssignmentViewModel::cacheSpeakerData()
{
    cachedSpeakerMappings_ = transcription_->speakerMappings();
    std::stable_sort(cachedSpeakerMappings_.begin(), cachedSpeakerMappings_.end(),
        [](SpeakerMapping* a, SpeakerMapping* b) { return a->orderIndex() < b->orderIndex(); });
    // Counts people apart from labels. With four labels, two on one person, one on another and one
    // free, three labels are mapped to two people, and the person count is 2 + 1 = 3, each free
    // label counting as one more person.
    QSet<QUuid> people;
    int unassigned = 0;
    initialAutoMappedCount_ = 0;
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_)) {
        if (StoredParticipant* p = m->participant()) {
            ++initialAutoMappedCount_;
            people.insert(p->id());
        } else {
            ++unassigned;
        }
    }
    initialAutoMappedPersonCount_ = int(people.size());
    initialPersonCount_ = initialAutoMappedPersonCount_ + unassigned;
    speakingPercentages_ = speakingPercentages(transcription_->utterances(), labels());
}

void SpeakerAssignmentViewModel::initializeMappings()
{
    mappings_.clear();
    // Labels without a person get a key with a null reference, not a missing key, since the
    // comparison of assignments tells the two apart.
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_))
        mappings_.insert(m->speakerLabel(), ref(m->participant()));
}

// ---------------------------------------------------------------------------
// Operations

void SpeakerAssignmentViewModel::assignToActiveOrNext(StoredParticipant* participant)
{
    if (!participant)
        return;
    const QStringList all = labels();
    // A selected label takes precedence over the next free one, provided it is still among the
    // meeting's labels.
    if (selectedSpeakerLabel_ && all.contains(*selectedSpeakerLabel_)) {
        const QString selected = *selectedSpeakerLabel_;
        if (!transcription_->isWorkshopMode()) {
            // Outside workshop mode a card that joins several labels is reassigned as a whole: if
            // S1 and S3 share a card and S1 is selected, both get the person. The cards are
            // returned by value, so writing to mappings_ does not disturb the loop.
            for (const SpeakerGroup& g : groupedSpeakerCards()) {
                if (g.labels.contains(selected) && g.labels.size() >= 2) {
                    for (const QString& l : g.labels)
                        mappings_.insert(l, ref(participant));
                    selectedSpeakerLabel_.reset();
                    emit stateChanged();
                    return;
                }
            }
        }
        mappings_.insert(selected, ref(participant));
        // One assignment uses up the selection, so the next click goes to the next free label
        // again.
        selectedSpeakerLabel_.reset();
        emit stateChanged();
        return;
    }
    SpeakerMapping* next = nextUnassignedSpeaker();
    // With no label selected and none free, the click changes nothing; an existing assignment is
    // not overwritten.
    if (!next)
        return;
    mappings_.insert(next->speakerLabel(), ref(participant));
    emit stateChanged();
}

void SpeakerAssignmentViewModel::tapParticipant(StoredParticipant* participant)
{
    if (!participant)
        return;
    if (!contextMode_) {
        assignToActiveOrNext(participant);
        return;
    }
    // remove() reports whether the id was there, so one call both clears the mark and tells
    // whether it has to be set instead.
    if (!presentIDs_.remove(participant->id()))
        presentIDs_.insert(participant->id());
    emit stateChanged();
}

bool SpeakerAssignmentViewModel::handleDigit(int digit)
{
    // Digits count through the search-filtered list, so 3 picks index 2 of what is shown now. With
    // four people listed, 5 returns false and stays unhandled, as does every digit in context
    // mode.
    if (contextMode_ || digit < 1 || digit > shortcutCount || digit > cachedSearchFilteredParticipants_.size())
        return false;
    assignToActiveOrNext(cachedSearchFilteredParticipants_[digit - 1]);
    return true;
}

void SpeakerAssignmentViewModel::selectTarget(const QString& label)
{
    // Choosing the selected label a second time deselects it.
    if (selectedSpeakerLabel_ == label)
        selectedSpeakerLabel_.reset();
    else
        selectedSpeakerLabel_ = label;
    emit stateChanged();
}

void SpeakerAssignmentViewModel::selectGroupTarget(const QStringList& labels)
{
    if (labels.isEmpty())
        return;
    // Any label of the group counts as the group being selected, while a new selection stores just
    // the first. Outside workshop mode assignToActiveOrNext widens that label to its whole card
    // again.
    if (selectedSpeakerLabel_ && labels.contains(*selectedSpeakerLabel_))
        selectedSpeakerLabel_.reset();
    else
        selectedSpeakerLabel_ = labels.first();
    emit stateChanged();
}

void SpeakerAssignmentViewModel::assign(const QString& label, StoredParticipant* participant)
{
    if (!participant)
        return;
    // Names its label directly and leaves the selection alone, unlike assignToActiveOrNext.
    mappings_.insert(label, ref(participant));
    emit stateChanged();
}

void SpeakerAssignmentViewModel::assignGroup(const QStringList& labels, StoredParticipant* participant)
{
    if (!participant)
        return;
    for (const QString& l : labels)
        mappings_.insert(l, ref(participant));
    emit stateChanged();
}

void SpeakerAssignmentViewModel::clearMapping(const QString& label)
{
    const PersonRef person = mappings_.value(label);
    // A label without a person has nothing to clear, and returning here keeps an earlier undo
    // available.
    if (!person)
        return;
    undoSpeakerLabel_ = label;
    undoParticipant_ = person;
    mappings_.remove(label);
    // The expiry compares only the label: a later clear of another label keeps
    // its own notice for its own five seconds.
    Clock::shared().singleShot(undoNoticeMs, this, [this, label] {
        if (undoSpeakerLabel_ == label) {
            undoSpeakerLabel_.reset();
            undoParticipant_.reset();
            emit stateChanged();
        }
    });
    emit stateChanged();
}

void SpeakerAssignmentViewModel::clearGroup(const QStringList& labels)
{
    for (const QString& l : labels)
        clearMapping(l);
}

void SpeakerAssignmentViewModel::splitGroup(const QStringList& labels)
{
    // The labels keep their people; only the set handed to the grouping as ungrouped labels grows.
    for (const QString& l : labels)
        ungroupedLabels_.insert(l);
    emit stateChanged();
}

void SpeakerAssignmentViewModel::swapSpeakerAssignments()
{
    if (cachedSpeakerMappings_.size() != 2)
        return;
    const QString l0 = cachedSpeakerMappings_[0]->speakerLabel();
    const QString l1 = cachedSpeakerMappings_[1]->speakerLabel();
    // Both people are read before either label is written, or the second would get back its own
    // person.
    const PersonRef first = mappings_.value(l0);
    const PersonRef second = mappings_.value(l1);
    // If the first label has Anna and the second nobody, the first key is removed and the second
    // gets Anna. Swapping back gives the first Anna again and leaves the second key with a null
    // person.
    if (second)
        mappings_.insert(l0, second);
    else
        mappings_.remove(l0);
    mappings_.insert(l1, first);
    emit stateChanged();
}

void SpeakerAssignmentViewModel::mergeLabelToMainSpeaker(const QString& label)
{
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, *transcription_))
        return appState_.tellRefusal(*refusal);
    StoredParticipant* main = workshopMainSpeaker();
    if (!main)
        return;
    mappings_.insert(label, ref(main));
    // The merge is stored at once, like a confirmation: whom the label named
    // before is used in one meeting less, and the main speaker counts it.
    StoredParticipant* before = nullptr;
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_)) {
        if (m->speakerLabel() == label) {
            before = m->participant();
            m->setParticipant(main);
            // The lock also keeps applyWorkshopAutoMapping from replacing this choice the next
            // time the window opens.
            m->setUserLocked(true);
            break;
        }
    }
    // Both counts are taken after the row has changed hands, so they reflect the merge.
    if (before && before != main)
        before->setUsageCount(before->confirmedMeetingCount());
    main->setUsageCount(main->confirmedMeetingCount());
    transcription_->setHasUserEdits(true);
    transcription_->setTranscriptText(transcription_->generateFormattedTranscript());
    DatabaseService::shared().save();
    // This label is already stored, so the snapshot follows it. Other pending edits still differ
    // from the snapshot.
    initialMappings_.insert(label, ref(main));
    emit stateChanged();
}

void SpeakerAssignmentViewModel::undoClear()
{
    if (undoSpeakerLabel_ && undoParticipant_)
        mappings_.insert(*undoSpeakerLabel_, undoParticipant_);
    // With the label gone, the expiry timer still running from clearMapping finds no match and
    // does nothing.
    undoSpeakerLabel_.reset();
    undoParticipant_.reset();
    emit stateChanged();
}

void SpeakerAssignmentViewModel::setContextMode(bool on)
{
    if (contextMode_ == on)
        return;
    contextMode_ = on;
    emit stateChanged();
    // The list is not recomputed, but a chip's mark now means something else: presence in context
    // mode, a held label otherwise.
    emit participantsChanged();
}

void SpeakerAssignmentViewModel::setShowAllParticipants(bool on)
{
    if (showAllParticipants_ == on)
        return;
    showAllParticipants_ = on;
    // Runs the company filter and the search after it, whereas a new search text needs only the
    // second stage.
    recomputeFilteredParticipants();
    emit stateChanged();
}

void SpeakerAssignmentViewModel::setParticipantSearchText(const QString& text)
{
    if (participantSearchText_ == text)
        return;
    participantSearchText_ = text;
    recomputeSearchFilteredParticipants();
    emit stateChanged();
}

void SpeakerAssignmentViewModel::setShowAddParticipant(bool on)
{
    if (showAddParticipant_ == on)
        return;
    showAddParticipant_ = on;
    emit showAddParticipantChanged();
}

// Kept as typed; addNewParticipant trims it.
void SpeakerAssignmentViewModel::setNewParticipantName(const QString& name) { newParticipantName_ = name; }

void SpeakerAssignmentViewModel::addNewParticipant()
{
    const QString name = TextRules::trimWhitespaceAndNewlines(newParticipantName_);
    // A blank name leaves the sheet open and the text untouched.
    if (name.isEmpty())
        return;
    // The new person goes to the meeting's first company, or to none. The list picks them up
    // through the context's inserted event, not through a call from here.
    const QList<Customer*> customers = transcription_->customers();
    // Inserted, not saved: the next save of the shared context writes it.
    context().insert(StoredParticipant::create(name, std::nullopt, std::nullopt, customers.isEmpty() ? nullptr : customers.first()));
    newParticipantName_.clear();
    setShowAddParticipant(false);
}

void SpeakerAssignmentViewModel::addTypedParticipant(const QString& name)
{
    const QString trimmed = TextRules::trimWhitespaceAndNewlines(name);
    if (trimmed.isEmpty())
        return;
    // Outside the store (and its autosave) until the confirmation; closing
    // the window without it leaves nobody behind. Her company and its key
    // term come with the confirmation too (keepTypedPeople).
    createdHere_.append(StoredParticipant::create(trimmed, std::nullopt, std::nullopt, nullptr));
    // No inserted event comes for someone outside the context, so the lists are refreshed by hand.
    reloadAllParticipants();
    recomputeFilteredParticipants();
}

void SpeakerAssignmentViewModel::keepTypedPeople()
{
    const QList<Customer*> customers = transcription_->customers();
    Customer* company = customers.isEmpty() ? nullptr : customers.first();
    // Only the people the confirmation names: a name typed and then taken
    // off its speaker again (a slip, a person meant otherwise) leaves no
    // person and no key term behind.
    const auto named = [this](const PersonRef& person) {
        if (contextMode_)
            return presentIDs_.contains(person->id());
        return std::any_of(cachedSpeakerMappings_.cbegin(), cachedSpeakerMappings_.cend(),
            [&](SpeakerMapping* m) { return personFor(m->speakerLabel()) == person.get(); });
    };
    for (const PersonRef& person : std::as_const(createdHere_)) {
        if (!named(person))
            continue;
        context().insert(person);
        person->setCustomer(company);
        if (company)
            company->addToVocabulary({person->name()});
    }
    createdHere_.clear();
}

void SpeakerAssignmentViewModel::setShowUnsavedChangesAlert(bool on)
{
    if (showUnsavedChangesAlert_ == on)
        return;
    showUnsavedChangesAlert_ = on;
    emit showUnsavedChangesAlertChanged();
}

void SpeakerAssignmentViewModel::requestClose()
{
    if (isDirty())
        setShowUnsavedChangesAlert(true);
    else
        performClose();
}

std::optional<QString> SpeakerAssignmentViewModel::confirmRefusal() const
{
    return MeetingActionGate::now(MeetingAction::summary, *transcription_).refusal;
}

std::optional<QString> SpeakerAssignmentViewModel::mergeRefusal() const
{
    return MeetingActionGate::now(MeetingAction::edit, *transcription_).refusal;
}

std::optional<QString> SpeakerAssignmentViewModel::mainSpeakerPromptRefusal() const
{
    return MeetingActionGate::now(MeetingAction::edit, *transcription_).refusal;
}

void SpeakerAssignmentViewModel::saveMappings()
{
    // Any way in (the button, the unsaved-changes question) meets the gate.
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::summary, *transcription_))
        return appState_.tellRefusal(*refusal);
    // Read before the stored flag is overwritten below, while the old mode can still be seen.
    const bool modeChanged = contextModeChanged();
    // Typed people join the context before the rows and the attendee list refer to them.
    keepTypedPeople();
    transcription_->setSpeakerAttributionUnreliable(contextMode_);
    // The confirmation counts the people it names; someone this meeting named
    // before and names no longer is used in one meeting less.
    QList<StoredParticipant*> before;
    // Collected before the rows are rewritten, and each person once even when several labels named
    // them.
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_))
        if (StoredParticipant* p = m->participant(); p && !before.contains(p))
            before.append(p);
    if (contextMode_) {
        for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_)) {
            m->setParticipant(nullptr);
            // The lock stops the workshop prefill from naming people on these labels at a later
            // opening.
            m->setUserLocked(true);
        }
        QList<StoredParticipant*> present;
        for (StoredParticipant* p : std::as_const(allParticipants_))
            if (presentIDs_.contains(p->id()))
                present.append(p);
        transcription_->setAttendees(present);
        transcription_->setSmartDefaultApplied(true);
    } else {
        for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_)) {
            StoredParticipant* p = personFor(m->speakerLabel());
            m->setParticipant(p);
            // Coming back from context mode, labels still without a person lose the lock that mode
            // gave them, so a prefill may fill them again.
            if (modeChanged && !p)
                m->setUserLocked(false);
        }
    }
    // The old summary was written under the other attribution; the summary
    // that the confirmation starts replaces it.
    if (modeChanged && !transcription_->summary().value_or(QString()).isEmpty()) {
        transcription_->setSummary(std::nullopt);
        transcription_->setKeyTopics(std::nullopt);
        transcription_->setKeywords(std::nullopt);
        transcription_->setIsSummaryInProgress(false);
    }
    // Must come before performClose, which would otherwise delete the audience person this
    // confirmation has just assigned.
    workshopCreatedAudience_.reset();
    // The assignment is the user's now, however it was prefilled.
    transcription_->setHasUserEdits(true);
    // Recounted only now, since the rows no longer name the people who were dropped.
    for (StoredParticipant* p : std::as_const(before))
        p->setUsageCount(p->confirmedMeetingCount());
    SpeakerConfirmationService::confirm(*transcription_, appState_);
    performClose();
}

void SpeakerAssignmentViewModel::performClose()
{
    // Only an audience person made by the prefill and not confirmed is still held here. Creating
    // them was saved at once, so the removal is saved as well.
    if (workshopCreatedAudience_) {
        context().remove(workshopCreatedAudience_.get());
        DatabaseService::shared().save();
        workshopCreatedAudience_.reset();
    }
    // Names typed here and never confirmed were never meant to be stored.
    createdHere_.clear();
    setShowUnsavedChangesAlert(false);
    appState_.setSpeakerAssignmentTranscription(nullptr);
    emit closeRequested();
}

void SpeakerAssignmentViewModel::recomputeFilteredParticipants()
{
    meetingPeople_.clear();
    for (StoredParticipant* p : AttendeeDefaultResolver::expectedPeople(*transcription_, context()))
        meetingPeople_.insert(p->id());
    // Typed in for this meeting, and of no company until the confirmation.
    for (const PersonRef& p : std::as_const(createdHere_))
        meetingPeople_.insert(p->id());
    // Worked out over all people, so a namesake hidden by the filter still gives the shown person
    // a mark.
    nameMarks_ = PersonNames::marks(allParticipants_);
    cachedFilteredParticipants_ = filteredParticipants(allParticipants_, assignedCustomerIDs(), showAllParticipants_, meetingPeople_);
    recomputeSearchFilteredParticipants();
}

void SpeakerAssignmentViewModel::recomputeSearchFilteredParticipants()
{
    cachedSearchFilteredParticipants_ = searchFiltered(cachedFilteredParticipants_, participantSearchText_);
    emit participantsChanged();
}

void SpeakerAssignmentViewModel::applyWorkshopAutoMapping()
{
    // A single locked label stops the whole prefill, so a choice made by the user is not
    // overwritten.
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_))
        if (m->userLocked())
            return;
    const QStringList all = labels();
    const std::optional<QString> mainLabel = largestShareLabel(all, speakingPercentages_);
    if (!mainLabel)
        return;
    const PersonRef main = ref(workshopMainSpeaker());
    const PersonRef audience = ref(workshopAudienceParticipant());
    // The label with the largest share becomes the main speaker and the rest the audience: with
    // shares of 70, 20 and 10 percent, the first is the main speaker and the other two are
    // audience. People already on these labels are replaced.
    for (const QString& label : all)
        mappings_.insert(label, label == *mainLabel ? main : audience);
    emit stateChanged();
}

StoredParticipant* SpeakerAssignmentViewModel::workshopAudienceParticipant()
{
    const QString name = localized("Publikum");
    // An existing person of that name is reused and not recorded as created here, so closing
    // without confirmation leaves them in the store.
    for (StoredParticipant* p : std::as_const(allParticipants_))
        if (p->name() == name)
            return p;
    const QList<Customer*> customers = transcription_->customers();
    auto person = StoredParticipant::create(name, std::nullopt, std::nullopt, customers.isEmpty() ? nullptr : customers.first());
    context().insert(person);
    DatabaseService::shared().save();
    // Remembered so that performClose can take the person out again if the assignment is not
    // confirmed.
    workshopCreatedAudience_ = person;
    return person.get();
}
