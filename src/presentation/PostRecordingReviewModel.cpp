/*
 * Holds the state and the rules of the form that follows a recording or an import: title,
 * language, people, companies, speaker mode and transcription. appear fills it from the inputs and
 * matches the calendar's attendees to known people; edits then change the fields and emit changed.
 * People made here live in the form's own list until confirmAction, which learns addresses, stores
 * the chosen new people and hands one RecordingSetUp to onConfirm or to AppState. The ids in
 * selectedParticipantIDs_ tie these steps together: taking one back also undoes what the calendar
 * suggested for it.
 */
#include "presentation/PostRecordingReviewModel.h"

#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Meeting.h"
#include "models/StoredParticipant.h"
#include "platform/Clock.h"
#include "platform/OutsideFile.h"
#include "platform/UserDefaults.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "presentation/PersonNames.h"
#include "services/attendees/CalendarAttendeeMatcher.h"
#include "services/audio/WavLayout.h"
#include "services/calendar/CalendarService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/companies/CompanyQuickCreateResolver.h"
#include "services/store/DatabaseService.h"

#include <algorithm>
#include <limits>

namespace {
// The plain pointers own nothing. They stay valid only while the list of shared pointers, here
// inputs_, keeps the objects alive.
template <class T>
QList<T*> raw(const std::vector<std::shared_ptr<T>>& list)
{
    QList<T*> out;
    out.reserve(qsizetype(list.size()));
    for (const auto& p : list)
        out.append(p.get());
    return out;
}

template <class T>
void sortByName(std::vector<std::shared_ptr<T>>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return TextRules::localizedStandardCompare(a->name(), b->name()) < 0;
    });
}
}

PostRecordingReviewModel::PostRecordingReviewModel(AppState& appState, Inputs inputs, CloudAuthService* auth, QObject* parent)
    : QObject(parent)
    , appState_(appState)
    , inputs_(std::move(inputs))
    , auth_(auth ? auth : &CloudAuthService::shared())
{
    // balanceHint depends on the login and the balance, so a change of either is passed on as a
    // change of the form.
    connect(auth_, &CloudAuthService::isLoggedInChanged, this, &PostRecordingReviewModel::changed);
    connect(auth_, &CloudAuthService::balanceCentsChanged, this, &PostRecordingReviewModel::changed);
}

// ---- the rules ----------------------------------------------------------------

bool PostRecordingReviewModel::istSchmal(double availableWidth)
{
    // A width of zero or less counts as wide, so a form without a usable width does not start in
    // the single column.
    return availableWidth > 0 && availableWidth < singleColumnBelow;
}

QList<Customer*> PostRecordingReviewModel::selectedCustomers(const QList<Customer*>& customers, const QSet<QUuid>& ids)
{
    // The result follows the order of the list, since a set has none. firstCustomerName and
    // keepPeopleMadeHere both take its first entry, so the company shown first is also the one new
    // people join. Ids without a listed company drop out.
    QList<Customer*> out;
    for (Customer* c : customers)
        if (ids.contains(c->id()))
            out.append(c);
    return out;
}

QString PostRecordingReviewModel::trimmedMainSpeaker(const QString& text)
{
    return TextRules::trimWhitespace(text);
}

QList<StoredParticipant*> PostRecordingReviewModel::mainSpeakerSearchMatches(const QList<StoredParticipant*>& people, const QString& text,
    const std::optional<QUuid>& chosen)
{
    // Returns whole-name matches ahead of partial ones, cut to maxMainSpeakerMatches. An empty
    // field offers nobody, because an empty needle would be contained in every name.
    const QString trimmed = trimmedMainSpeaker(text);
    if (trimmed.isEmpty())
        return {};
    // A picked person closes the list while the field still reads her name. Once the text is
    // edited the search runs again, although the picked id is still held.
    if (chosen) {
        const auto it = std::find_if(people.begin(), people.end(), [&](StoredParticipant* p) { return p->id() == *chosen; });
        if (it != people.end() && trimmedMainSpeaker((*it)->name()) == trimmed)
            return {};
    }
    // Her whole name written any way ("Roth, Jan", "jan  roth") finds her
    // first; a part of a name finds whoever's name holds it.
    const QString key = TextRules::personNameKey(trimmed);
    const QString needle = TextRules::readingOrderName(trimmed).toLower();
    // For the text "Jan Roth" with people "Jan Roth" and "Jan Rothe", the first lands in named and
    // the second in found. Both are offered, as the text may be the start of the longer name;
    // without the second person the list would be empty.
    QList<StoredParticipant*> named, found;
    for (StoredParticipant* p : people) {
        if (TextRules::personNameKey(p->name()) == key)
            named.append(p);
        else if (p->name().toLower().contains(needle) || TextRules::readingOrderName(p->name()).toLower().contains(needle))
            found.append(p);
    }
    // The field already names exactly this person: nothing left to offer.
    if (named.size() == 1 && found.isEmpty() && named.first()->name() == trimmed)
        return {};
    return (named + found).mid(0, maxMainSpeakerMatches);
}

QList<StoredParticipant*> PostRecordingReviewModel::candidateParticipants(const QList<StoredParticipant*>& people, const QSet<QUuid>& chosenCompanies)
{
    // Without a chosen company the list comes back whole and in its own order. With one, its
    // people come first, then superusers from elsewhere, each part sorted by name, and everybody
    // else is left out.
    if (chosenCompanies.isEmpty())
        return people;
    QList<StoredParticipant*> own, others;
    for (StoredParticipant* p : people) {
        // A person belongs through her main company or through one of her additional ones; one
        // match with any chosen company is enough.
        bool belongs = p->customer() && chosenCompanies.contains(p->customer()->id());
        if (!belongs) {
            const QList<QUuid> more = p->additionalCustomerIDs();
            belongs = std::any_of(more.begin(), more.end(), [&](const QUuid& id) { return chosenCompanies.contains(id); });
        }
        if (belongs)
            own.append(p);
        else if (p->isSuperuser())
            others.append(p);
    }
    const auto byName = [](StoredParticipant* a, StoredParticipant* b) {
        return TextRules::localizedCaseInsensitiveCompare(a->name(), b->name()) < 0;
    };
    std::stable_sort(own.begin(), own.end(), byName);
    std::stable_sort(others.begin(), others.end(), byName);
    return own + others;
}

bool PostRecordingReviewModel::istGuthabenKnapp(double audioSeconds, qint64 balanceCents)
{
    // A balance below one cent is not reported as short here. Above that, equality already counts:
    // if the balance pays for 30 minutes, a recording counted as 30 is short and one counted as 29
    // is not.
    if (balanceCents < 1)
        return false;
    return L10n::audioMinutes(audioSeconds) >= L10n::minutesForCents(balanceCents);
}

bool PostRecordingReviewModel::confirmEnabled(const QString& title, bool shouldTranscribe, WorkshopChoice choice, const QString& mainSpeakerName)
{
    return !confirmRefusal(title, shouldTranscribe, choice, mainSpeakerName);
}

std::optional<QString> PostRecordingReviewModel::confirmRefusal(
    const QString& title, bool shouldTranscribe, WorkshopChoice choice, const QString& mainSpeakerName)
{
    // The title is checked first, so a form lacking both title and main speaker names the title.
    // The main speaker is demanded only for a keynote that is to be transcribed. No value means
    // the form may be confirmed, which is how confirmEnabled reads it.
    if (TextRules::trimWhitespace(title).isEmpty())
        return localized("Gib dem Meeting einen Titel.");
    if (shouldTranscribe && choice == WorkshopChoice::keynote && trimmedMainSpeaker(mainSpeakerName).isEmpty())
        return localized("Benenne den Hauptsprecher der Keynote.");
    return std::nullopt;
}

std::optional<QString> PostRecordingReviewModel::transcribeRefusal() const
{
    // The general refusal of the paid step goes first; the file is opened only when that lets the
    // step through.
    if (std::optional<QString> refusal = PaidStepGate::refusalNow())
        return refusal;
    // A recording whose file holds its header alone (the capture wrote no
    // sample) would be uploaded and charged for nothing.
    const std::optional<QString> wav = appState_.pendingWavURL();
    // An import does not look at the pending recording, which is not the file being imported.
    if (inputs_.isImportMode || !wav)
        return std::nullopt;
    // Only a plain file is read: a FIFO at its name would never answer.
    OutsideFile file(*wav, std::numeric_limits<qint64>::max());
    // Only a layout that was read and reports zero bytes of sound refuses the step. A file that
    // cannot be opened, or whose layout cannot be read, proves nothing about its content and gives
    // no refusal here.
    if (!file.isOpen())
        return std::nullopt;
    const std::optional<WavLayout> layout = WavLayout::read(file.file(), file.size());
    if (!layout || layout->bytes > 0)
        return std::nullopt;
    return localized("Die Aufnahme enthält keinen Ton, es gibt nichts zu transkribieren. Sie wird ohne Transkription gespeichert.");
}

QString PostRecordingReviewModel::confirmTitle(bool canTranscribe)
{
    return canTranscribe ? localized("Jetzt transkribieren") : localized("Ohne Transkription speichern");
}

PostRecordingReviewModel::CancelAction PostRecordingReviewModel::cancelAction(bool isImportMode, bool hasPendingWav)
{
    // The import form has no recording of its own: a recording that happens
    // to wait from earlier is not this form's to discard.
    if (isImportMode || !hasPendingWav)
        return CancelAction::close;
    return CancelAction::askDiscard;
}

QList<std::pair<QUuid, QString>> PostRecordingReviewModel::emailsToLearn(const QHash<QUuid, QString>& lernEmails,
    const QList<StoredParticipant*>& people, const QSet<QUuid>& chosen, const QList<Participant>& invitees)
{
    // Only the people still chosen, each for the invitee she was chosen for:
    // a suggestion left alone, or a namesake picked through the search,
    // teaches nothing. In the list's order, so the saves are the same each time.
    const auto key = [](const QString& address) { return TextRules::trimWhitespaceAndNewlines(address).toLower(); };
    // Collects the different names invited under each address. One invitee listed twice, or
    // written two ways with the same name key, counts as one name; two different people behind a
    // shared mailbox count as two.
    QHash<QString, QSet<QString>> namesByAddress;
    for (const Participant& invitee : invitees)
        if (invitee.email())
            namesByAddress[key(*invitee.email())].insert(TextRules::personNameKey(invitee.name()));
    QList<std::pair<QUuid, QString>> out;
    for (StoredParticipant* p : people) {
        if (!chosen.contains(p->id()) || !lernEmails.contains(p->id()))
            continue;
        const QString address = lernEmails.value(p->id());
        // An address invited under more than one name does not identify a person, so it is taught
        // to nobody.
        if (namesByAddress.value(key(address)).size() > 1)
            continue;
        // An address already stored with another person stays hers alone. The comparison ignores
        // case and outer spaces, while the address is returned as it was written.
        const bool heldByAnother = std::any_of(people.cbegin(), people.cend(), [&](StoredParticipant* other) {
            return other->id() != p->id() && other->email() && key(*other->email()) == key(address);
        });
        if (!heldByAnother)
            out.append({p->id(), address});
    }
    return out;
}

PostRecordingReviewModel::Selection PostRecordingReviewModel::confirmSelection(const QList<StoredParticipant*>& people,
    const QSet<QUuid>& chosen, int unnamedSpeakers, WorkshopChoice choice, const QString& mainSpeakerName,
    const std::optional<QUuid>& mainSpeakerID)
{
    // Turns the form's choices into what the recording is saved with. Two chosen people and one
    // unnamed speaker give a speakerCount of 3, and a negative sum is held at 0. Chosen ids
    // without a person in the list are ignored.
    Selection s;
    for (StoredParticipant* p : people) {
        // The second check keeps a person who stands twice in the list from being counted as two
        // speakers.
        if (chosen.contains(p->id()) && !s.participantIDs.contains(p->id())) {
            s.participantNames.insert(p->name());
            s.participantIDs.append(p->id());
        }
    }
    // People are counted, not names: two of one name speak as two. Counted
    // before the main speaker joins them.
    s.speakerCount = std::max<qint64>(0, qint64(s.participantIDs.size()) + unnamedSpeakers);
    switch (choice) {
    case WorkshopChoice::normal:
        break;
    case WorkshopChoice::open:
        s.isWorkshopMode = true;
        s.autoDetectSpeakers = true;
        break;
    case WorkshopChoice::keynote: {
        QString main = trimmedMainSpeaker(mainSpeakerName);
        s.isWorkshopMode = true;
        // Picked from the hits, the main speaker is that person while the
        // field still reads the name picked; typed as the whole name of one
        // person ("Roth, Jan"), it is she, under her stored name.
        if (mainSpeakerID) {
            // The picked id holds only while the field still reads that person's name, because
            // editing the text does not clear the id. Picked as "Jan Roth" and then changed to
            // another name, the old id must not be attached to the new text.
            const auto it = std::find_if(people.begin(), people.end(), [&](StoredParticipant* p) { return p->id() == *mainSpeakerID; });
            if (it != people.end() && trimmedMainSpeaker((*it)->name()) == main)
                s.mainSpeakerID = mainSpeakerID;
        }
        // This also serves a picked id that no longer fits the text. If the text names no single
        // known person, it stays as typed and mainSpeakerID remains empty.
        if (!s.mainSpeakerID) {
            if (StoredParticipant* named = ParticipantSearchPickerModel::onlyPersonNamed(main, people)) {
                s.mainSpeakerID = named->id();
                main = named->name();
            }
        }
        // The main speaker joins the names only; participantIDs and speakerCount stay as they
        // were, so she is counted only if she was also chosen as a participant.
        s.participantNames.insert(main);
        s.mainSpeaker = main;
        break;
    }
    }
    return s;
}

QList<PostRecordingReviewModel::SuggestionChip> PostRecordingReviewModel::suggestionChips(
    const QList<AttendeeSuggestion>& vorschlaege, const QList<StoredParticipant*>& people)
{
    QList<SuggestionChip> out;
    // Marks are worked out over all people, not just the candidates, so a candidate is told apart
    // from a namesake who was not suggested too.
    const QHash<QUuid, QString> marks = PersonNames::marks(people);
    for (const AttendeeSuggestion& s : vorschlaege) {
        // A candidate missing from the list gets no chip, since there would be no name to show and
        // nobody to choose.
        for (const QUuid& id : s.kandidatenIDs) {
            const auto it = std::find_if(people.begin(), people.end(), [&](StoredParticipant* p) { return p->id() == id; });
            if (it != people.end())
                out.append({PersonNames::withMark((*it)->name(), marks.value(id)) + QStringLiteral(" (?)"), s.attendeeID, id});
        }
        // The chip without a candidate id makes useChip create a new person. A fuzzy suggestion
        // with two known candidates gives three chips, the last for someone new; one that is not
        // fuzzy gives just the two.
        if (s.kandidatenIDs.isEmpty() || s.istFuzzy)
            out.append({s.vorgeschlagenerName, s.attendeeID, std::nullopt});
    }
    return out;
}

PostRecordingReviewModel::People PostRecordingReviewModel::storePeopleByName()
{
    People people = DatabaseService::shared().fetchAllParticipants();
    sortByName(people);
    return people;
}

PostRecordingReviewModel::Companies PostRecordingReviewModel::storeCompaniesByName()
{
    return DatabaseService::shared().fetchAllCustomers();
}

PostRecordingReviewModel::Inputs PostRecordingReviewModel::inputsForRecording(const AppState& appState)
{
    // The lists are read once, when the form is prepared. createPerson and createCompany later add
    // to them, so the form shows what was made in it without reading everything again.
    Inputs in;
    in.allParticipants = storePeopleByName();
    in.customers = storeCompaniesByName();
    const CalendarService& calendar = appState.calendarService();
    in.calendarParticipants = MainWindowViewModel::recordCalendarParticipants(
        appState.selectedMeeting(), calendar.currentMeeting(), calendar.upcomingMeetings(), Clock::shared().now());
    in.endedEarlyReason = appState.pendingEndReason();
    return in;
}

// ---- instance -----------------------------------------------------------------

QList<StoredParticipant*> PostRecordingReviewModel::allParticipants() const { return raw(inputs_.allParticipants); }
QList<Customer*> PostRecordingReviewModel::customers() const { return raw(inputs_.customers); }

std::optional<QString> PostRecordingReviewModel::endedEarlyNotice() const
{
    if (!inputs_.endedEarlyReason)
        return std::nullopt;
    return localized(*inputs_.endedEarlyReason);
}

void PostRecordingReviewModel::appear()
{
    // A given default wins over the name of the pending recording. The language likewise comes
    // from the prefill, then from the stored setting, and is "de" when neither exists.
    title_ = inputs_.defaultTitle.value_or(appState_.pendingFilename());
    selectedLanguage_ = inputs_.defaultLanguagePrefill.value_or(
        UserDefaults::standard().stringOr(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("de")));
    if (inputs_.calendarParticipants && !inputs_.calendarParticipants->isEmpty()) {
        const auto result = CalendarAttendeeMatcher::match(
            *inputs_.calendarParticipants, inputs_.allParticipants, auth_ ? auth_->userEmail() : std::nullopt);
        // Matches are added to the people already selected. The addresses found are only
        // remembered in lernEmails_; nothing is written to a person before confirmAction.
        selectedParticipantIDs_.unite(result.matchedPersonIDs);
        vomKalenderIDs_ = result.matchedPersonIDs;
        terminVorschlaege_ = result.suggestions;
        // The full list is kept beside the open one, so that forgetTakenBack can bring back a
        // suggestion that was used, in its original place.
        alleVorschlaege_ = result.suggestions;
        genutzteVorschlaege_.clear();
        lernEmails_ = result.emailsToLearn;
    }
    emit changed();
}

void PostRecordingReviewModel::setTitle(const QString& v)
{
    // An unchanged value ends here without a signal, so a control that writes its own value back
    // does not set off another round. The setters below keep the same rule.
    if (title_ == v)
        return;
    title_ = v;
    emit changed();
}

void PostRecordingReviewModel::setSelectedLanguage(const QString& v)
{
    if (selectedLanguage_ == v)
        return;
    selectedLanguage_ = v;
    emit changed();
}

void PostRecordingReviewModel::setShouldTranscribe(bool v)
{
    if (shouldTranscribe_ == v)
        return;
    shouldTranscribe_ = v;
    emit changed();
}

void PostRecordingReviewModel::setWorkshopChoice(WorkshopChoice v)
{
    if (workshopChoice_ == v)
        return;
    workshopChoice_ = v;
    emit changed();
}

void PostRecordingReviewModel::setMainSpeakerName(const QString& v)
{
    if (mainSpeakerName_ == v)
        return;
    // The picked mainSpeakerID_ is left as it is. confirmSelection and the search compare the
    // stored name with this text and disregard the id once the two differ.
    mainSpeakerName_ = v;
    emit changed();
}

void PostRecordingReviewModel::chooseMainSpeaker(const StoredParticipant& person)
{
    // Id and name are set together before the one signal, because the id counts only while the
    // field reads this person's name.
    mainSpeakerID_ = person.id();
    mainSpeakerName_ = person.name();
    emit changed();
}

void PostRecordingReviewModel::setAvailableWidth(double v)
{
    if (availableWidth_ == v)
        return;
    availableWidth_ = v;
    emit changed();
}

void PostRecordingReviewModel::setSelectedCustomerIDs(const QSet<QUuid>& v)
{
    if (selectedCustomerIDs_ == v)
        return;
    selectedCustomerIDs_ = v;
    emit changed();
}

void PostRecordingReviewModel::setSelectedParticipantIDs(const QSet<QUuid>& v)
{
    if (selectedParticipantIDs_ == v)
        return;
    // The old set must be copied before the assignment, and forgetTakenBack must run after it: it
    // looks for ids that were in the old set and are missing from the new one.
    const QSet<QUuid> before = selectedParticipantIDs_;
    selectedParticipantIDs_ = v;
    forgetTakenBack(before);
    emit changed();
}

void PostRecordingReviewModel::forgetTakenBack(const QSet<QUuid>& before)
{
    // What the calendar taught about a person holds for the choice it made:
    // taken back, she teaches no address, whichever way she is chosen again.
    bool suggestionsBack = false;
    for (const QUuid& id : before) {
        if (selectedParticipantIDs_.contains(id))
            continue;
        lernEmails_.remove(id);
        vomKalenderIDs_.remove(id);
        // The map leads from attendee to the person chosen for them, and one person may stand for
        // several attendees, so the loop runs to the end. erase returns the next entry, which is
        // why the iterator advances only when nothing is erased.
        for (auto it = genutzteVorschlaege_.begin(); it != genutzteVorschlaege_.end();) {
            const bool hers = it.value() == id;
            suggestionsBack = suggestionsBack || hers;
            it = hers ? genutzteVorschlaege_.erase(it) : std::next(it);
        }
    }
    if (!suggestionsBack)
        return;
    // Rebuilt from the full list to keep the original order. With suggestions A, B and C, of which
    // A and B were used, taking back the person chosen for B leaves B and C open.
    terminVorschlaege_.clear();
    for (const AttendeeSuggestion& s : std::as_const(alleVorschlaege_))
        if (!genutzteVorschlaege_.contains(s.attendeeID))
            terminVorschlaege_.append(s);
}

void PostRecordingReviewModel::setSpeakerCount(int v)
{
    if (speakerCount_ == v)
        return;
    // These are the speakers without a name, added to the chosen people by confirmSelection; it is
    // not the total.
    speakerCount_ = v;
    emit changed();
}

void PostRecordingReviewModel::setShowDiscardConfirm(bool v)
{
    if (showDiscardConfirm_ == v)
        return;
    showDiscardConfirm_ = v;
    emit changed();
}

void PostRecordingReviewModel::requestLogin()
{
    showLoginSheet_ = true;
    emit changed();
}

bool PostRecordingReviewModel::isLoggedIn() const
{
    return auth_ && auth_->isLoggedIn();
}

std::optional<PostRecordingReviewModel::BalanceHint> PostRecordingReviewModel::balanceHint() const
{
    // transcribeRefusal stands last because it may open the recording's file, which is spared when
    // a cheaper condition already rules the hint out. An import gets no hint, as the duration
    // below is that of the recording clock.
    if (!shouldTranscribe_ || !isLoggedIn() || inputs_.isImportMode || transcribeRefusal())
        return std::nullopt;
    const double seconds = appState_.recordingClock().duration();
    const qint64 cents = auth_->balanceCents();
    return BalanceHint {L10n::audioVsBalance(seconds, cents), istGuthabenKnapp(seconds, cents)};
}

std::optional<QString> PostRecordingReviewModel::firstCustomerName() const
{
    const QList<Customer*> chosen = selectedCustomers();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first()->name();
}

// ---- actions ------------------------------------------------------------------

void PostRecordingReviewModel::lerneEmail(const QUuid& personID, const std::optional<QString>& email)
{
    if (!email || email->isEmpty())
        return;
    for (const auto& p : inputs_.allParticipants) {
        if (p->id() != personID)
            continue;
        // An address the person already has is kept; learning only fills an empty one.
        if (p->email() && !p->email()->isEmpty())
            return;
        // One address, one person: learnt twice in one save it would be shared.
        const QString wanted = email->trimmed().toLower();
        for (const auto& other : inputs_.allParticipants)
            if (other != p && other->email() && other->email()->trimmed().toLower() == wanted)
                return;
        p->setEmail(*email);
        DatabaseService::shared().save();
        return;
    }
}

std::shared_ptr<StoredParticipant> PostRecordingReviewModel::createPerson(const QString& name, const std::optional<QString>& email)
{
    // The person joins the store only with the form's confirmation: a
    // cancelled form leaves no one behind (keepPeopleMadeHere).
    std::shared_ptr<StoredParticipant> person = StoredParticipant::create(name, email, std::nullopt, nullptr);
    createdHere_.push_back(person);
    // The form's lists follow the store as a live query would.
    inputs_.allParticipants.push_back(person);
    sortByName(inputs_.allParticipants);
    return person;
}

void PostRecordingReviewModel::addName(const QString& name)
{
    // The name is brought into reading order before it is compared or stored, so a new person
    // typed as "Roth, Jan" is not kept in that form.
    const QString trimmed = TextRules::readingOrderName(TextRules::trimWhitespace(name));
    if (trimmed.isEmpty())
        return;
    // A name that is a known person's, written otherwise, is that person.
    const QString key = TextRules::personNameKey(trimmed);
    for (const auto& p : inputs_.allParticipants)
        if (!key.isEmpty() && TextRules::personNameKey(p->name()) == key) {
            selectedParticipantIDs_.insert(p->id());
            emit changed();
            return;
        }
    const auto person = createPerson(trimmed, std::nullopt);
    selectedParticipantIDs_.insert(person->id());
    emit changed();
}

void PostRecordingReviewModel::createCompany(const QString& name)
{
    Customer* company = CompanyQuickCreateResolver::aufloesenOderAnlegen(name, customers());
    if (!company)
        return;
    // The resolver returns a plain pointer, either to a company already listed or to another one.
    // The latter is fetched by its id, because the form's list needs the shared pointer that keeps
    // the object alive.
    const bool known = std::any_of(inputs_.customers.begin(), inputs_.customers.end(),
        [&](const auto& c) { return c.get() == company; });
    if (!known) {
        const auto all = DatabaseService::shared().modelContext().fetch<Customer>(
            [&](const Customer& c) { return c.id() == company->id(); });
        if (!all.empty()) {
            inputs_.customers.push_back(all.front());
            sortByName(inputs_.customers);
        }
    }
    selectedCustomerIDs_.insert(company->id());
    emit changed();
}

void PostRecordingReviewModel::keepPeopleMadeHere()
{
    // Only the people the meeting names are kept (a name typed and removed
    // again was never meant to be stored), each in the form's first company,
    // whether the company was chosen before or after the name was typed.
    const QList<Customer*> chosen = selectedCustomers();
    Customer* company = chosen.isEmpty() ? nullptr : chosen.first();
    DatabaseService& db = DatabaseService::shared();
    bool kept = false;
    for (const auto& person : createdHere_) {
        // Someone who already has a model context is in the store, so a second confirmation does
        // not insert her again.
        if (person->modelContext() || !selectedParticipantIDs_.contains(person->id()))
            continue;
        db.modelContext().insert(person);
        person->setCustomer(company);
        // Without a chosen company the person is stored with none, and no vocabulary is touched.
        if (company)
            company->addToVocabulary({person->name()});
        kept = true;
    }
    if (kept)
        db.save();
}

void PostRecordingReviewModel::useSuggestionsOf(const QString& attendeeID, const QUuid& personID)
{
    // Remembers who was chosen for the attendee, which lets forgetTakenBack reopen the suggestion
    // if that person is removed. All open suggestions for this attendee go at once.
    genutzteVorschlaege_.insert(attendeeID, personID);
    terminVorschlaege_.removeIf([&](const AttendeeSuggestion& s) { return s.attendeeID == attendeeID; });
}

void PostRecordingReviewModel::quickCreate(const AttendeeSuggestion& suggestion)
{
    // The new person carries the invitee's address from the start, so unlike a chosen candidate
    // she needs no entry in lernEmails_.
    const auto person = createPerson(suggestion.vorgeschlagenerName, suggestion.email);
    selectedParticipantIDs_.insert(person->id());
    vomKalenderIDs_.insert(person->id());
    useSuggestionsOf(suggestion.attendeeID, person->id());
    emit changed();
}

void PostRecordingReviewModel::waehleKandidat(const QUuid& personID, const AttendeeSuggestion& suggestion)
{
    selectedParticipantIDs_.insert(personID);
    vomKalenderIDs_.insert(personID);
    // Learnt with the form's confirmation, and only if she is still chosen then.
    if (suggestion.email && !suggestion.email->isEmpty() && !lernEmails_.contains(personID))
        lernEmails_.insert(personID, *suggestion.email);
    useSuggestionsOf(suggestion.attendeeID, personID);
    emit changed();
}

void PostRecordingReviewModel::useChip(const SuggestionChip& chip)
{
    const auto it = std::find_if(terminVorschlaege_.cbegin(), terminVorschlaege_.cend(),
        [&](const AttendeeSuggestion& s) { return s.attendeeID == chip.attendeeID; });
    // A chip whose suggestion has been used up in the meantime does nothing, so a repeated click
    // creates no second person.
    if (it == terminVorschlaege_.cend())
        return;
    // A copy is needed: both calls below remove the suggestion from terminVorschlaege_, and a
    // reference into that list would be invalid while they still use it.
    const AttendeeSuggestion suggestion = *it;
    if (chip.candidateID)
        waehleKandidat(*chip.candidateID, suggestion);
    else
        quickCreate(suggestion);
}

void PostRecordingReviewModel::confirmAction()
{
    // The rules are checked again here, so a call that does not come from an enabled button cannot
    // save an incomplete form.
    if (!confirmEnabled())
        return;
    const QList<StoredParticipant*> people = allParticipants();
    for (const auto& [id, email] : emailsToLearn(lernEmails_, people, selectedParticipantIDs_,
             inputs_.calendarParticipants.value_or(QList<Participant> {})))
        lerneEmail(id, email);
    // Must come before the set-up is handed on, so that the ids in it belong to people who are in
    // the store by then.
    keepPeopleMadeHere();
    const bool transcribe = canTranscribe();
    const Selection s = confirmSelection(people, selectedParticipantIDs_, speakerCount_, workshopChoice_, mainSpeakerName_, mainSpeakerID_);
    // The choices go with this request only: a refused import or a failed
    // save leaves nothing of them for the next form.
    RecordingSetUp setUp;
    setUp.participantNames = s.participantNames;
    setUp.participantIDs = s.participantIDs;
    setUp.speakerCount = s.speakerCount;
    setUp.customers = selectedCustomers();
    setUp.isWorkshopMode = s.isWorkshopMode;
    setUp.autoDetectSpeakers = s.autoDetectSpeakers;
    setUp.mainSpeaker = s.mainSpeaker;
    setUp.mainSpeakerID = s.mainSpeakerID;

    const QString title = TextRules::trimWhitespace(title_);
    // With a callback the form does not ask to be closed; that is left to the receiver. Without
    // one the recording is saved through AppState and the form closes.
    if (inputs_.onConfirm) {
        inputs_.onConfirm(title, selectedLanguage_, transcribe, setUp);
        return;
    }
    appState_.beginSave(title, transcribe, selectedLanguage_, setUp);
    emit dismissRequested();
}

void PostRecordingReviewModel::requestCancel()
{
    // Closes at once when there is nothing of its own to lose; otherwise it only raises the
    // question, and the recording goes when discard is called.
    switch (cancelAction(inputs_.isImportMode, appState_.pendingWavURL().has_value())) {
    case CancelAction::close:
        emit dismissRequested();
        break;
    case CancelAction::askDiscard:
        setShowDiscardConfirm(true);
        break;
    }
}

void PostRecordingReviewModel::discard()
{
    // The flag is set directly instead of through its setter, so listeners hear one change, after
    // the recording is discarded, and then the request to close.
    showDiscardConfirm_ = false;
    appState_.discardRecording();
    emit changed();
    emit dismissRequested();
}
