/*
 * Joins chosen finished transcriptions into one new stored record and holds the state the merge
 * screen shows. Loaded records pass through the status and search filter into the selection list;
 * toggling one changes the ID set and the merge order together. The first part in that order
 * supplies the suggested title, the date and, while none is chosen, the company. performMerge()
 * hands the ordered parts to buildMerged(), which only creates objects, and then inserts and saves
 * them through the context. The ID set and the order list describe the same selection, so a change
 * to one must be matched in the other.
 */
#include "presentation/merge/TranscriptMergeViewModel.h"

#include "core/FixedDates.h"
#include "core/LocalTimes.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/PersonNames.h"

#include <QHash>
#include <QSet>

TranscriptMergeViewModel::TranscriptMergeViewModel(ModelContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
    , outputDate_(Clock::shared().now())
{
    // Customer events are only passed on: customers() fetches afresh at each call, so no company
    // list is kept here that could go stale.
    auto& events = context_.events<Customer>();
    connect(&events, &EntityEvents::inserted, this, &TranscriptMergeViewModel::customersChanged);
    connect(&events, &EntityEvents::removed, this, &TranscriptMergeViewModel::customersChanged);
    connect(&events, &EntityEvents::objectChanged, this, &TranscriptMergeViewModel::customersChanged);
    // Meetings still read beside the window when the list was loaded join it once they are read.
    connect(&context_, &ModelContext::waitingRowsRead, this, [this] {
        // Without an earlier load there is no list to bring up to date, and the first load will
        // fetch these rows anyway.
        if (loaded_)
            loadTranscriptions();
    });
}

void TranscriptMergeViewModel::setOutputTitle(const QString& title)
{
    // Returning on an unchanged value also ends the loop that would arise if a slot on changed()
    // wrote the same text back.
    if (title == outputTitle_)
        return;
    outputTitle_ = title;
    emit changed();
}

void TranscriptMergeViewModel::setSelectedCustomer(const std::shared_ptr<Customer>& customer)
{
    if (customer == selectedCustomer_)
        return;
    selectedCustomer_ = customer;
    emit changed();
}

void TranscriptMergeViewModel::setOutputDate(const QDateTime& date)
{
    if (date == outputDate_)
        return;
    outputDate_ = date;
    emit changed();
}

void TranscriptMergeViewModel::setOutputDay(const QDate& day)
{
    setOutputDate(LocalTimes::onDay(outputDate_, day));
}

void TranscriptMergeViewModel::clearMergeError()
{
    if (!mergeError_)
        return;
    mergeError_.reset();
    emit changed();
}

void TranscriptMergeViewModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    // The rows are filtered anew before changed() goes out, so listeners see the matching list.
    // Parts the search hides stay selected and keep their place in the merge order.
    refreshSelectionList();
    emit changed();
}

std::vector<std::shared_ptr<Customer>> TranscriptMergeViewModel::customers() const
{
    return context_.fetch<Customer>({}, [](const Customer& a, const Customer& b) {
        return TextRules::scalarLess(a.name(), b.name());
    });
}

bool TranscriptMergeViewModel::isOffered(const Transcription& t, const QString& searchText)
{
    if (t.status() != TranscriptionStatus::complete)
        return false;
    return searchText.isEmpty() || TextRules::localizedCaseInsensitiveContains(t.title(), searchText);
}

std::vector<std::shared_ptr<Transcription>> TranscriptMergeViewModel::availableTranscriptions() const
{
    std::vector<std::shared_ptr<Transcription>> out;
    for (const auto& t : allTranscriptions_)
        if (isOffered(*t, searchText_))
            out.push_back(t);
    return out;
}

double TranscriptMergeViewModel::totalDuration() const
{
    double total = 0;
    for (const auto& t : orderedSelection())
        total += t->duration();
    return total;
}

QStringList TranscriptMergeViewModel::mergedSpeakerNames() const
{
    QList<StoredParticipant*> people;
    for (const auto& part : orderedSelection()) {
        for (SpeakerMapping* m : part->speakerMappings()) {
            StoredParticipant* p = m->participant();
            // Pointers are compared, so a person mapped in several parts is listed once, and
            // mappings without a person add no name.
            if (p && !people.contains(p))
                people << p;
        }
    }
    // Names are made in a second pass because PersonNames::shown() is given the whole group, which
    // has to be complete before the first name is formed.
    QStringList names;
    for (StoredParticipant* p : std::as_const(people))
        names << PersonNames::shown(*p, people);
    return names;
}

void TranscriptMergeViewModel::loadTranscriptions()
{
    loaded_ = true;
    allTranscriptions_ = context_.fetch<Transcription>({}, [](const Transcription& a, const Transcription& b) {
        return a.meetingDate() > b.meetingDate();
    });
    refreshSelectionList();
    // A company already chosen is kept. customer() gives a raw pointer, so the context is asked by
    // ID for the shared pointer that selectedCustomer_ holds.
    if (!selectedCustomer_ && !orderedSelection().empty())
        selectedCustomer_ = context_.find<Customer>(
            orderedSelection().front()->customer() ? orderedSelection().front()->customer()->id() : QUuid());
    emit changed();
}

void TranscriptMergeViewModel::refreshSelectionList()
{
    selectionList_.setRows(availableTranscriptions(), selectedIDs_);
}

int TranscriptMergeViewModel::positionOf(const QUuid& id) const
{
    const auto& parts = orderedSelection();
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i]->id() == id)
            return int(i);
    return -1;
}

void TranscriptMergeViewModel::toggleSelection(const std::shared_ptr<Transcription>& t)
{
    const QUuid id = t->id();
    if (selectedIDs_.contains(id)) {
        selectedIDs_.remove(id);
        // Rows shift after each removal, so the position is looked up again until no row with this
        // ID is left.
        for (int at = positionOf(id); at >= 0; at = positionOf(id))
            orderList_.removeAt(at);
    } else {
        selectedIDs_.insert(id);
        orderList_.append(t);
    }
    // A title is suggested only while the field is empty, so typed text survives further toggles.
    // suggestTitle() emits changed() before the company and date below are updated;
    // selectionDidChange() announces the final state.
    if (outputTitle_.isEmpty() && orderedSelection().size() >= 2)
        suggestTitle();
    const auto& parts = orderedSelection();
    if (!selectedCustomer_ && !parts.empty()) {
        Customer* first = parts.front()->customer();
        selectedCustomer_ = first ? context_.find<Customer>(first->id()) : nullptr;
    }
    // Each toggle sets the date to that of the first part, replacing one picked earlier; with
    // nothing selected the last date stays.
    if (!parts.empty())
        outputDate_ = parts.front()->meetingDate();
    mergeSuccess_ = false;
    mergeError_.reset();
    selectionDidChange();
}

// Unlike toggleSelection(), this leaves the title, company, date and last merge result as they
// are.
void TranscriptMergeViewModel::removeFromSelection(const std::shared_ptr<Transcription>& t)
{
    const QUuid id = t->id();
    selectedIDs_.remove(id);
    for (int at = positionOf(id); at >= 0; at = positionOf(id))
        orderList_.removeAt(at);
    selectionDidChange();
}

void TranscriptMergeViewModel::moveTranscription(int from, int to)
{
    // The model ignores positions out of range, so they need no check here.
    orderList_.move(from, to);
    emit changed();
}

void TranscriptMergeViewModel::selectionDidChange()
{
    // The rows themselves are unchanged, so only their selected flags are passed on and the list
    // needs no reset.
    selectionList_.setSelected(selectedIDs_);
    emit changed();
}

QString TranscriptMergeViewModel::newSpeakerLabel(int counter)
{
    // The counter starts at 0: 0 gives "A", 25 gives "Z", and 26 gives "Speaker 27", hence the
    // added one.
    if (counter < 26)
        return QString(QChar(char16_t(u'A' + counter)));
    return QStringLiteral("Speaker ") + QString::number(counter + 1);
}

QString TranscriptMergeViewModel::suggestedTitle(const std::optional<QString>& firstTitle, const QDate& today)
{
    if (firstTitle) {
        // Markers are tried in this order, not by their place in the title, and one with nothing
        // before it is passed over. "Workshop Teil 2" is cut at "teil" and gives "Workshop
        // (komplett)"; "Partner call 2" has "part" at the very start, so the search goes on to "
        // 2" and gives "Partner call (komplett)".
        static const char* const markers[] = { "part", "teil", " 0", " 1", " 2", " 3", " 4", " 5" };
        const QString lower = firstTitle->toLower();
        for (const char* marker : markers) {
            const qsizetype at = lower.indexOf(QLatin1String(marker));
            if (at < 0)
                continue;
            // The marker is found in the lower-case copy but the cut is made in the original,
            // which keeps the title's capitals.
            const QString head = TextRules::trimSpacesAndTabs(firstTitle->left(at));
            if (!head.isEmpty())
                return head + QStringLiteral(" (komplett)");
        }
    }
    return QStringLiteral("Merged-") + FixedDates::format(today, QStringLiteral("yyyy-MM-dd"));
}

void TranscriptMergeViewModel::suggestTitle()
{
    const auto& parts = orderedSelection();
    const std::optional<QString> first = parts.empty() ? std::nullopt : std::optional<QString>(parts.front()->title());
    setOutputTitle(suggestedTitle(first, Clock::shared().now().toLocalTime().date()));
}

bool TranscriptMergeViewModel::isBlankTitle(const QString& title) { return TextRules::trimSpacesAndTabs(title).isEmpty(); }

TranscriptMergeViewModel::MergedRecord TranscriptMergeViewModel::buildMerged(
    const std::vector<std::shared_ptr<Transcription>>& parts, const QString& title, const QDateTime& meetingDate,
    Customer* customer)
{
    // Labels by person hold across all parts, while partLabels below starts empty for each part,
    // because the same label can mean different people in two parts.
    QHash<QUuid, QString> personLabels;
    QList<Utterance> merged;
    // The merged meeting had everybody any part had, present or speaking,
    // each once, in the order the parts name them.
    QList<StoredParticipant*> attendees;
    const auto attend = [&attendees](StoredParticipant* p) {
        if (p && !attendees.contains(p))
            attendees.append(p);
    };
    // Its language is the one most of its time was spoken in.
    QHash<QString, double> secondsIn;
    // Keeps the order in which languages first appear, which the hash does not; the choice below
    // relies on it for ties.
    QStringList languages;
    std::vector<std::pair<QString, StoredParticipant*>> pending;
    QSet<QUuid> lockedPeople;
    int counter = 0;
    double offset = 0;
    for (const auto& part : parts) {
        for (StoredParticipant* p : part->attendees())
            attend(p);
        if (!languages.contains(part->language()))
            languages.append(part->language());
        secondsIn[part->language()] += std::max(0.0, part->duration());
        QHash<QString, QString> partLabels;
        for (SpeakerMapping* m : part->speakerMappings()) {
            StoredParticipant* person = m->participant();
            attend(person);
            // A known person gets the earlier label back and no second mapping. If part one maps
            // "A" to person X and "B" to nobody, and part two maps "A" to person Y and "B" to X,
            // then Y becomes "C" and X stays "A".
            if (person && personLabels.contains(person->id())) {
                partLabels.insert(m->speakerLabel(), personLabels.value(person->id()));
                // Confirmed in any part, the person is confirmed in the whole.
                if (m->userLocked())
                    lockedPeople.insert(person->id());
                continue;
            }
            // A mapping without a person takes a fresh label in every part, since nothing shows
            // that two unnamed voices are the same.
            const QString label = newSpeakerLabel(counter++);
            partLabels.insert(m->speakerLabel(), label);
            if (person)
                personLabels.insert(person->id(), label);
            if (person && m->userLocked())
                lockedPeople.insert(person->id());
            pending.emplace_back(label, person);
        }
        // Times move by the length of the parts before: after a part of 60 s, an utterance at 5 to
        // 8 s lands at 65 to 68 s.
        for (const Utterance& u : part->utterances())
            merged.append(Utterance(partLabels.value(u.speaker, u.speaker), u.text, offset + u.start, offset + u.end));
        // Must follow the utterances, which need the offset of their own part's start. The part's
        // duration counts, not its last utterance, so silence at the end is kept; the final sum is
        // the merged duration.
        offset += part->duration();
    }

    // Only a strictly larger time replaces the choice, so a tie goes to the language met first.
    // With 600 s of "de" and then 400 s and 300 s of "en", "en" wins with 700 s. Without parts the
    // result is "de".
    QString language = languages.isEmpty() ? QStringLiteral("de") : languages.first();
    for (const QString& l : std::as_const(languages))
        if (secondsIn.value(l) > secondsIn.value(language))
            language = l;

    MergedRecord out;
    out.record = Transcription::create(TextRules::trimSpacesAndTabs(title), meetingDate, language);
    Transcription& record = *out.record;
    record.setAttendees(attendees);
    record.setUtterances(merged);
    record.setDuration(offset);
    record.setStatusRaw(QStringLiteral("complete"));
    if (customer)
        record.setCustomers({ customer });
    QList<SpeakerMapping*> mappings;
    for (size_t i = 0; i < pending.size(); ++i) {
        auto mapping = SpeakerMapping::create(pending[i].first, qint64(i), pending[i].second);
        // Locks are set only after all parts were read, because a later part may confirm a person
        // whose label came from an earlier one.
        mapping->setUserLocked(pending[i].second && lockedPeople.contains(pending[i].second->id()));
        mapping->setTranscription(out.record.get());
        mappings << mapping.get();
        // The record is given raw pointers, so the shared ones are kept here; otherwise this
        // function would drop its hold on each mapping at the end of its round.
        out.mappings.push_back(mapping);
    }
    record.setSpeakerMappings(mappings);
    // The text is generated from the record itself, so this comes after its utterances and
    // mappings are set.
    record.setTranscriptText(record.generateFormattedTranscript());
    return out;
}

void TranscriptMergeViewModel::performMerge()
{
    // Announced before the work starts, so that canMerge() already answers false to listeners.
    isMerging_ = true;
    mergeError_.reset();
    mergeSuccess_ = false;
    emit changed();

    MergedRecord merged = buildMerged(orderedSelection(), outputTitle_, outputDate_, selectedCustomer_.get());
    context_.insert(merged.record);
    for (const auto& m : merged.mappings)
        context_.insert(m);
    // The merged meeting is one more meeting its confirmed speakers spoke in.
    const auto recount = [&merged] {
        // The count is worked out anew rather than raised by one, so a person met twice is not
        // counted twice and the same step can run again after a rollback.
        for (const auto& m : merged.mappings)
            if (StoredParticipant* p = m->participant())
                p->setUsageCount(p->confirmedMeetingCount());
    };
    // Runs after the inserts and before the save, so the new counts are stored together with the
    // record.
    recount();
    QString error;
    if (context_.save(&error)) {
        mergeSuccess_ = true;
        // Only success empties the selection, title and company; after a failure they stay for
        // another try.
        selectedIDs_.clear();
        orderList_.clear();
        selectionList_.setSelected(selectedIDs_);
        outputTitle_.clear();
        selectedCustomer_.reset();
    } else {
        // Left in the context, the record would be written by the next
        // autosave and a retry would store it twice.
        context_.remove(merged.record.get());
        // With the record gone, counting again takes back the raise made before the save.
        recount();
        mergeError_ = L10n::errorSaving(error);
    }
    isMerging_ = false;
    emit changed();
}
