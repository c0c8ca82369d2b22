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
#include "services/store/DatabaseService.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
ModelContext& context() { return DatabaseService::shared().modelContext(); }

QString normalized(const QString& s) { return s.normalized(QString::NormalizationForm_C); }
}

// ---------------------------------------------------------------------------
// Rules

QHash<QString, int> SpeakerAssignmentViewModel::speakingPercentages(const QList<Utterance>& utterances, const QStringList& labels)
{
    QHash<QString, int> out;
    double total = 0;
    QHash<QString, double> perLabel;
    for (const Utterance& u : utterances) {
        const double length = u.end - u.start;
        total += length;
        perLabel[u.speaker] += length;
    }
    if (!(total > 0))
        return out;
    for (const QString& label : labels) {
        const double share = perLabel.value(label) / total * 100.0;
        // Times read from a file can be anything: a negative length, a label
        // outweighing the total or an infinite end must not turn into an
        // undefined integer conversion.
        out.insert(label, std::isnan(share) ? 0 : int(std::clamp(share, 0.0, 100.0)));
    }
    return out;
}

std::optional<QString> SpeakerAssignmentViewModel::largestShareLabel(const QStringList& labels, const QHash<QString, int>& percentages)
{
    std::optional<QString> best;
    int bestValue = 0;
    for (const QString& label : labels) {
        const auto it = percentages.constFind(label);
        if (it == percentages.constEnd())
            continue;
        if (!best || *it > bestValue) {
            best = label;
            bestValue = *it;
        }
    }
    return best;
}

QList<SpeakerAssignmentViewModel::SpeakerGroup> SpeakerAssignmentViewModel::groupSpeakers(const QStringList& labels,
    const Mappings& mappings, const QSet<QString>& ungroupedLabels, const QHash<QString, int>& percentages)
{
    QList<SpeakerGroup> out;
    QSet<QString> seen;
    for (const QString& label : labels) {
        if (seen.contains(label))
            continue;
        const PersonRef person = mappings.value(label);
        if (person && !ungroupedLabels.contains(label)) {
            SpeakerGroup group;
            group.participant = person;
            for (const QString& other : labels) {
                const PersonRef p = mappings.value(other);
                if (!ungroupedLabels.contains(other) && p && p->id() == person->id() && !group.labels.contains(other)) {
                    group.labels.append(other);
                    group.speakingPercentage += percentages.value(other);
                    seen.insert(other);
                }
            }
            group.id = group.labels.join(QLatin1Char('+'));
            out.append(group);
        } else {
            seen.insert(label);
            out.append(SpeakerGroup {label, {label}, person, percentages.value(label)});
        }
    }
    return out;
}

bool SpeakerAssignmentViewModel::sameAssignment(const Mappings& a, const Mappings& b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.constEnd())
            return false;
        const QUuid left = *it ? (*it)->id() : QUuid();
        const QUuid right = *other ? (*other)->id() : QUuid();
        if (bool(*it) != bool(*other) || left != right)
            return false;
    }
    return true;
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::filteredParticipants(const People& all,
    const QSet<QUuid>& customerIDs, bool showAll, const QStringList& expectedNames)
{
    People list;
    if (customerIDs.isEmpty() || showAll) {
        list = all;
    } else {
        for (StoredParticipant* p : all) {
            bool offered = p->isSuperuser() || (p->customer() && customerIDs.contains(p->customer()->id()));
            for (const QUuid& id : p->additionalCustomerIDs())
                offered = offered || customerIDs.contains(id);
            if (offered)
                list.append(p);
        }
    }
    if (!expectedNames.isEmpty()) {
        const QSet<QString> expected(expectedNames.begin(), expectedNames.end());
        std::stable_sort(list.begin(), list.end(), [&](StoredParticipant* a, StoredParticipant* b) {
            const bool ea = expected.contains(a->name());
            const bool eb = expected.contains(b->name());
            if (ea != eb)
                return ea;
            return TextRules::scalarLess(normalized(a->name()), normalized(b->name()));
        });
    }
    return list;
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::searchFiltered(const People& list, const QString& searchText)
{
    if (searchText.isEmpty())
        return list;
    People out;
    for (StoredParticipant* p : list)
        if (TextRules::localizedCaseInsensitiveContains(p->name(), searchText))
            out.append(p);
    return out;
}

std::optional<int> SpeakerAssignmentViewModel::shortcutIndex(const People& list, const StoredParticipant& person)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i]->id() == person.id())
            return i < shortcutCount ? std::optional<int>(i) : std::nullopt;
    }
    return std::nullopt;
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::promptSearchMatches(const People& all, const QString& typed)
{
    const QString q = TextRules::trimWhitespace(typed);
    if (q.isEmpty())
        return {};
    const QString lower = q.toLower();
    People selected;
    for (StoredParticipant* p : all)
        if (p->name().toLower().contains(lower))
            selected.append(p);
    // The field already holds that very name: nothing left to pick.
    if (selected.size() == 1 && selected.first()->name() == q)
        return {};
    return selected.mid(0, promptMatchLimit);
}

std::optional<QUuid> SpeakerAssignmentViewModel::droppedParticipantID(const QStringList& items)
{
    if (items.isEmpty())
        return std::nullopt;
    // Text from another application arrives here too: only the exact UUID form
    // reaches the look-up.
    static const QRegularExpression form(QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(items.first()).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(items.first());
    return id.isNull() ? std::nullopt : std::optional<QUuid>(id);
}

StoredParticipant* SpeakerAssignmentViewModel::droppedParticipant(const QStringList& items)
{
    const std::optional<QUuid> id = droppedParticipantID(items);
    if (!id)
        return nullptr;
    return context().find<StoredParticipant>(*id).get();
}

QString SpeakerAssignmentViewModel::headerTitle(int initialAutoMappedCount)
{
    return initialAutoMappedCount > 0 ? localized("Sprecher bestätigen") : localized("Sprecher zuordnen");
}

QString SpeakerAssignmentViewModel::customerNamesText(const QStringList& names)
{
    if (names.isEmpty())
        return QString();
    if (names.size() == 1)
        return names.first();
    return L10n::companiesCount(int(names.size()));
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
        if (reloadPending_)
            return;
        reloadPending_ = true;
        QMetaObject::invokeMethod(this, [this] {
            reloadPending_ = false;
            const qsizetype before = allParticipants_.size();
            reloadAllParticipants();
            if (allParticipants_.size() != before)
                recomputeFilteredParticipants();
        }, Qt::QueuedConnection);
    };
    connect(&people, &EntityEvents::inserted, this, follow);
    connect(&people, &EntityEvents::removed, this, follow);
}

SpeakerAssignmentViewModel::~SpeakerAssignmentViewModel() = default;

void SpeakerAssignmentViewModel::reloadAllParticipants()
{
    const auto fetched = context().fetch<StoredParticipant>({}, [](const StoredParticipant& a, const StoredParticipant& b) {
        return TextRules::localizedStandardCompare(a.name(), b.name()) < 0;
    });
    allParticipants_.clear();
    allParticipants_.reserve(qsizetype(fetched.size()));
    for (const auto& p : fetched)
        allParticipants_.append(p.get());
}

SpeakerAssignmentViewModel::PersonRef SpeakerAssignmentViewModel::ref(StoredParticipant* p)
{
    return p ? p->sharedAs<StoredParticipant>() : PersonRef();
}

void SpeakerAssignmentViewModel::open()
{
    ensureSpeakerMappingsExist();
    cacheSpeakerData();
    initializeMappings();
    contextMode_ = transcription_->speakerAttributionUnreliable() || appState_.speakerAssignmentPresetContextMode;
    appState_.speakerAssignmentPresetContextMode = false;
    presentIDs_.clear();
    for (StoredParticipant* p : transcription_->attendees())
        presentIDs_.insert(p->id());
    if (transcription_->isWorkshopMode() && !transcription_->autoDetectSpeakers()) {
        if (!transcription_->attendees().isEmpty())
            applyWorkshopAutoMapping();
        else
            setShowMainSpeakerPrompt(true);
    }
    initialMappings_ = mappings_;
    recomputeFilteredParticipants();
    emit stateChanged();
}

void SpeakerAssignmentViewModel::ensureSpeakerMappingsExist()
{
    if (!transcription_->speakerMappings().isEmpty())
        return;
    const QStringList detected = transcription_->detectedSpeakers();
    if (detected.isEmpty())
        return;
    QList<SpeakerMapping*> created;
    for (int i = 0; i < detected.size(); ++i) {
        auto m = SpeakerMapping::create(detected[i], i, nullptr);
        context().insert(m);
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
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_))
        mappings_.insert(m->speakerLabel(), ref(m->participant()));
}

// ---------------------------------------------------------------------------
// Derived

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

QSet<QUuid> SpeakerAssignmentViewModel::assignedParticipantIDs() const
{
    QSet<QUuid> out;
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

bool SpeakerAssignmentViewModel::isDirty() const { return !sameAssignment(mappings_, initialMappings_) || contextModeChanged(); }

StoredParticipant* SpeakerAssignmentViewModel::workshopMainSpeaker() const
{
    const QList<StoredParticipant*> attendees = transcription_->attendees();
    return attendees.isEmpty() ? nullptr : attendees.first();
}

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
        if (other != label && p && p->id() == person->id())
            out.append(other);
    }
    return out;
}

std::optional<int> SpeakerAssignmentViewModel::pickShortcutIndex(const StoredParticipant& person) const
{
    return shortcutIndex(cachedSearchFilteredParticipants_, person);
}

bool SpeakerAssignmentViewModel::isCalendarParticipant(const StoredParticipant& person) const
{
    return transcription_->expectedParticipants().contains(person.name());
}

bool SpeakerAssignmentViewModel::isChipMarked(const StoredParticipant& person) const
{
    return contextMode_ ? presentIDs_.contains(person.id()) : assignedParticipantIDs().contains(person.id());
}

SpeakerAssignmentViewModel::People SpeakerAssignmentViewModel::promptSearchMatches() const
{
    return promptSearchMatches(allParticipants_, promptSelectedMainName_);
}

bool SpeakerAssignmentViewModel::canConfirmMainSpeakerPrompt() const
{
    return !TextRules::trimWhitespace(promptSelectedMainName_).isEmpty();
}

bool SpeakerAssignmentViewModel::canAddParticipant() const
{
    return !TextRules::trimWhitespaceAndNewlines(newParticipantName_).isEmpty();
}

QString SpeakerAssignmentViewModel::summaryText() const
{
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
    const qsizetype folded = cachedSpeakerMappings_.size() - groupedSpeakerCards().size();
    if (folded <= 0)
        return std::nullopt;
    return L10n::mergedSpeakersHint(int(folded));
}

bool SpeakerAssignmentViewModel::showsSummaryWarning() const
{
    return contextModeChanged() && !transcription_->summary().value_or(QString()).isEmpty();
}

bool SpeakerAssignmentViewModel::showsSwapButton() const { return cachedSpeakerMappings_.size() == 2 && !contextMode_; }

int SpeakerAssignmentViewModel::assignedLabelCount() const
{
    int n = 0;
    for (const PersonRef& p : mappings_)
        n += p ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------------------
// Operations

void SpeakerAssignmentViewModel::assignToActiveOrNext(StoredParticipant* participant)
{
    if (!participant)
        return;
    const QStringList all = labels();
    if (selectedSpeakerLabel_ && all.contains(*selectedSpeakerLabel_)) {
        const QString selected = *selectedSpeakerLabel_;
        if (!transcription_->isWorkshopMode()) {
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
        selectedSpeakerLabel_.reset();
        emit stateChanged();
        return;
    }
    SpeakerMapping* next = nextUnassignedSpeaker();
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
    if (!presentIDs_.remove(participant->id()))
        presentIDs_.insert(participant->id());
    emit stateChanged();
}

bool SpeakerAssignmentViewModel::handleDigit(int digit)
{
    if (contextMode_ || digit < 1 || digit > shortcutCount || digit > cachedSearchFilteredParticipants_.size())
        return false;
    assignToActiveOrNext(cachedSearchFilteredParticipants_[digit - 1]);
    return true;
}

void SpeakerAssignmentViewModel::selectTarget(const QString& label)
{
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
    const PersonRef first = mappings_.value(l0);
    const PersonRef second = mappings_.value(l1);
    if (second)
        mappings_.insert(l0, second);
    else
        mappings_.remove(l0);
    mappings_.insert(l1, first);
    emit stateChanged();
}

void SpeakerAssignmentViewModel::mergeLabelToMainSpeaker(const QString& label)
{
    StoredParticipant* main = workshopMainSpeaker();
    if (!main)
        return;
    mappings_.insert(label, ref(main));
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_)) {
        if (m->speakerLabel() == label) {
            m->setParticipant(main);
            m->setUserLocked(true);
            break;
        }
    }
    transcription_->setTranscriptText(transcription_->generateFormattedTranscript());
    DatabaseService::shared().save();
    initialMappings_.insert(label, ref(main));
    emit stateChanged();
}

void SpeakerAssignmentViewModel::undoClear()
{
    if (undoSpeakerLabel_ && undoParticipant_)
        mappings_.insert(*undoSpeakerLabel_, undoParticipant_);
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
    emit participantsChanged();
}

void SpeakerAssignmentViewModel::setShowAllParticipants(bool on)
{
    if (showAllParticipants_ == on)
        return;
    showAllParticipants_ = on;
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

void SpeakerAssignmentViewModel::setNewParticipantName(const QString& name) { newParticipantName_ = name; }

void SpeakerAssignmentViewModel::addNewParticipant()
{
    const QString name = TextRules::trimWhitespaceAndNewlines(newParticipantName_);
    if (name.isEmpty())
        return;
    const QList<Customer*> customers = transcription_->customers();
    // Inserted, not saved: the next save of the shared context writes it.
    context().insert(StoredParticipant::create(name, std::nullopt, std::nullopt, customers.isEmpty() ? nullptr : customers.first()));
    newParticipantName_.clear();
    setShowAddParticipant(false);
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

void SpeakerAssignmentViewModel::confirmMainSpeakerPrompt()
{
    const QString name = TextRules::trimWhitespace(promptSelectedMainName_);
    if (name.isEmpty())
        return;
    StoredParticipant* person = nullptr;
    const QString lower = name.toLower();
    for (StoredParticipant* p : std::as_const(allParticipants_)) {
        if (p->name().toLower() == lower) {
            person = p;
            break;
        }
    }
    std::shared_ptr<StoredParticipant> created;
    if (!person) {
        const QList<Customer*> customers = transcription_->customers();
        created = StoredParticipant::create(name, std::nullopt, std::nullopt, customers.isEmpty() ? nullptr : customers.first());
        context().insert(created);
        DatabaseService::shared().save();
        person = created.get();
    }
    transcription_->setAttendees({person});
    transcription_->setSmartDefaultApplied(true);
    DatabaseService::shared().save();
    applyWorkshopAutoMapping();
    initialMappings_ = mappings_;
    recomputeFilteredParticipants();
    setShowMainSpeakerPrompt(false);
    emit stateChanged();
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

void SpeakerAssignmentViewModel::saveMappings()
{
    const bool modeChanged = contextModeChanged();
    transcription_->setSpeakerAttributionUnreliable(contextMode_);
    if (contextMode_) {
        for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_)) {
            m->setParticipant(nullptr);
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
    workshopCreatedAudience_.reset();
    SpeakerConfirmationService::confirm(*transcription_, appState_);
    performClose();
}

void SpeakerAssignmentViewModel::performClose()
{
    if (workshopCreatedAudience_) {
        context().remove(workshopCreatedAudience_.get());
        DatabaseService::shared().save();
        workshopCreatedAudience_.reset();
    }
    setShowUnsavedChangesAlert(false);
    appState_.setSpeakerAssignmentTranscription(nullptr);
    emit closeRequested();
}

void SpeakerAssignmentViewModel::recomputeFilteredParticipants()
{
    cachedFilteredParticipants_
        = filteredParticipants(allParticipants_, assignedCustomerIDs(), showAllParticipants_, transcription_->expectedParticipants());
    recomputeSearchFilteredParticipants();
}

void SpeakerAssignmentViewModel::recomputeSearchFilteredParticipants()
{
    cachedSearchFilteredParticipants_ = searchFiltered(cachedFilteredParticipants_, participantSearchText_);
    emit participantsChanged();
}

void SpeakerAssignmentViewModel::applyWorkshopAutoMapping()
{
    for (SpeakerMapping* m : std::as_const(cachedSpeakerMappings_))
        if (m->userLocked())
            return;
    const QStringList all = labels();
    const std::optional<QString> mainLabel = largestShareLabel(all, speakingPercentages_);
    if (!mainLabel)
        return;
    const PersonRef main = ref(workshopMainSpeaker());
    const PersonRef audience = ref(workshopAudienceParticipant());
    for (const QString& label : all)
        mappings_.insert(label, label == *mainLabel ? main : audience);
    emit stateChanged();
}

StoredParticipant* SpeakerAssignmentViewModel::workshopAudienceParticipant()
{
    const QString name = localized("Publikum");
    for (StoredParticipant* p : std::as_const(allParticipants_))
        if (p->name() == name)
            return p;
    const QList<Customer*> customers = transcription_->customers();
    auto person = StoredParticipant::create(name, std::nullopt, std::nullopt, customers.isEmpty() ? nullptr : customers.first());
    context().insert(person);
    DatabaseService::shared().save();
    workshopCreatedAudience_ = person;
    return person.get();
}
