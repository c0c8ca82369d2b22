// What the speaker window derives from its state (groups, assigned people,
// texts): read-only queries beside the operations that change the state.
#include "presentation/speakers/SpeakerAssignmentViewModel.h"

#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/PersonNames.h"
#include "services/store/DatabaseService.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// value() gives an empty reference for an unknown label without adding an entry, so a missing
// label and an unassigned one both read as null. The pointer returned does not own the person.
StoredParticipant* SpeakerAssignmentViewModel::personFor(const QString& label) const { return mappings_.value(label).get(); }

QStringList SpeakerAssignmentViewModel::labels() const
{
    QStringList out;
    for (SpeakerMapping* m : cachedSpeakerMappings_)
        out.append(m->speakerLabel());
    return out;
}

bool SpeakerAssignmentViewModel::contextModeChanged() const { return contextMode_ != transcription_->speakerAttributionUnreliable(); }

QSet<QUuid> SpeakerAssignmentViewModel::assignedCustomerIDs() const
{
    QSet<QUuid> out;
    for (Customer* c : transcription_->customers())
        out.insert(c->id());
    return out;
}

// Each person counts once here however many labels they hold, while assignedLabelCount() counts
// the labels.
QSet<QUuid> SpeakerAssignmentViewModel::assignedParticipantIDs() const
{
    QSet<QUuid> out;
    // A label can be present without a person, so empty references are skipped.
    for (const PersonRef& p : mappings_)
        if (p)
            out.insert(p->id());
    return out;
}

QString SpeakerAssignmentViewModel::assignedCustomerNames() const
{
    QStringList names;
    for (Customer* c : transcription_->customers())
        names.append(c->name());
    return customerNamesText(names);
}

// Either a changed person on some label or a switched context mode is enough. Undoing a change by
// hand makes the window clean again, because states are compared and no edit flag is kept.
bool SpeakerAssignmentViewModel::isDirty() const { return !sameAssignment(mappings_, initialMappings_) || contextModeChanged(); }

StoredParticipant* SpeakerAssignmentViewModel::workshopMainSpeaker() const
{
    // The first attendee is the main speaker by position alone, so the order of the attendee list
    // matters here.
    const QList<StoredParticipant*> attendees = transcription_->attendees();
    return attendees.isEmpty() ? nullptr : attendees.first();
}

// Walks the labels in their cached order, so the result is the first one still without a person,
// or null once all have one.
SpeakerMapping* SpeakerAssignmentViewModel::nextUnassignedSpeaker() const
{
    for (SpeakerMapping* m : cachedSpeakerMappings_)
        if (!mappings_.value(m->speakerLabel()))
            return m;
    return nullptr;
}

QList<SpeakerAssignmentViewModel::SpeakerGroup> SpeakerAssignmentViewModel::groupedSpeakerCards() const
{
    return groupSpeakers(labels(), mappings_, ungroupedLabels_, speakingPercentages_);
}

bool SpeakerAssignmentViewModel::isWorkshopMainSpeaker(const QString& label) const
{
    // Outside workshop mode nobody is the main speaker, even if the meeting has attendees. Several
    // labels can pass this test when they are all assigned to that person.
    StoredParticipant* main = workshopMainSpeaker();
    if (!transcription_->isWorkshopMode() || !main)
        return false;
    StoredParticipant* p = personFor(label);
    return p && p->id() == main->id();
}

QStringList SpeakerAssignmentViewModel::otherLabelsForAssignedParticipant(const QString& label) const
{
    StoredParticipant* person = personFor(label);
    if (!person)
        return {};
    QStringList out;
    for (SpeakerMapping* m : cachedSpeakerMappings_) {
        const QString other = m->speakerLabel();
        StoredParticipant* p = personFor(other);
        // People are matched by id, not by name, so two people who share a name are not taken for
        // one.
        if (other != label && p && p->id() == person->id())
            out.append(other);
    }
    return out;
}

std::optional<int> SpeakerAssignmentViewModel::pickShortcutIndex(const StoredParticipant& person) const
{
    // The index refers to the list after search and filters, so the same person can have another
    // shortcut, or none, once the search text changes.
    return shortcutIndex(cachedSearchFilteredParticipants_, person);
}

bool SpeakerAssignmentViewModel::isMeetingParticipant(const StoredParticipant& person) const
{
    return meetingPeople_.contains(person.id());
}

QString SpeakerAssignmentViewModel::shownName(const StoredParticipant& person) const
{
    return PersonNames::withMark(person.name(), nameMarks_.value(person.id()));
}

QString SpeakerAssignmentViewModel::nameMark(const StoredParticipant& person) const { return nameMarks_.value(person.id()); }

// Gives the reason why the list is empty, from the most general to the most specific: nobody is
// stored at all, the search matches nobody, or the chosen companies have nobody. The order
// matters, because a search in an empty store should not be blamed for the missing people.
QString SpeakerAssignmentViewModel::emptyListText() const
{
    if (!cachedSearchFilteredParticipants_.isEmpty())
        return QString();
    if (allParticipants_.isEmpty())
        return localized("Noch keine Teilnehmer");
    if (!participantSearchText_.isEmpty())
        return localized("Niemand passt zur Suche.");
    return L10n::noneOfCompany(assignedCustomerNames());
}

bool SpeakerAssignmentViewModel::offersShowAll() const
{
    // The offer is made only if it would help: the list is empty, the company filter is what
    // narrows it, and the same search over all people finds at least one. If the search fails
    // there too, showing all would leave the list just as empty.
    return cachedSearchFilteredParticipants_.isEmpty() && !showAllParticipants_ && !assignedCustomerIDs().isEmpty()
        && !searchFiltered(allParticipants_, participantSearchText_).isEmpty();
}

bool SpeakerAssignmentViewModel::isChipMarked(const StoredParticipant& person) const
{
    // In context mode people are marked as present without a label; otherwise the mark follows
    // from the label assignment.
    return contextMode_ ? presentIDs_.contains(person.id()) : assignedParticipantIDs().contains(person.id());
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::promptSearchMatches() const
{
    // The field reads the name of the person picked: nothing left to pick.
    if (const PromptPerson named = promptPerson(); named.person && promptSelectedMainID_ && named.person->id() == *promptSelectedMainID_)
        return {};
    return promptSearchMatches(allParticipants_, promptSelectedMainName_);
}

bool SpeakerAssignmentViewModel::canConfirmMainSpeakerPrompt() const
{
    // Of two people of the typed name one is picked from the hits first.
    return !TextRules::trimWhitespace(promptSelectedMainName_).isEmpty() && !promptPerson().ambiguous && !mainSpeakerPromptRefusal();
}

bool SpeakerAssignmentViewModel::canAddParticipant() const
{
    return !TextRules::trimWhitespaceAndNewlines(newParticipantName_).isEmpty();
}

QString SpeakerAssignmentViewModel::summaryText() const
{
    // With nothing mapped automatically there is no result to sum up, so the meeting's title
    // stands in. Workshop mode counts labels, the other mode counts persons.
    if (initialAutoMappedCount_ < 1)
        return transcription_->title();
    if (transcription_->isWorkshopMode())
        return L10n::autoMappedSummary(initialAutoMappedCount_, int(cachedSpeakerMappings_.size()));
    return L10n::recognizedPersons(initialAutoMappedPersonCount_, initialPersonCount_);
}

std::optional<QString> SpeakerAssignmentViewModel::mergedSpeakersText() const
{
    if (initialAutoMappedCount_ < 1 || transcription_->isWorkshopMode())
        return std::nullopt;
    // Each card beyond the first that a person would have had is one folded label: five labels
    // shown on three cards give 2.
    const qsizetype folded = cachedSpeakerMappings_.size() - groupedSpeakerCards().size();
    if (folded <= 0)
        return std::nullopt;
    return L10n::mergedSpeakersHint(int(folded));
}

bool SpeakerAssignmentViewModel::showsSummaryWarning() const
{
    // The warning needs both a switched mode and an existing summary text; an absent summary is
    // treated like an empty one.
    return contextModeChanged() && !transcription_->summary().value_or(QString()).isEmpty();
}

// A swap is only defined between exactly two labels.
bool SpeakerAssignmentViewModel::showsSwapButton() const { return cachedSpeakerMappings_.size() == 2 && !contextMode_; }

int SpeakerAssignmentViewModel::assignedLabelCount() const
{
    int n = 0;
    for (const PersonRef& p : mappings_)
        n += p ? 1 : 0;
    return n;
}
