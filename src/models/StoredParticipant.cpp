/*
 * Describes how a person is stored, creates people, and keeps copies of their name in step. The
 * name lives in several places: the full name, its two parts, the company's key terms, the
 * expected names of meetings and the formatted transcripts. makeNew() puts it among the key terms,
 * rename() carries a change through all of these places, and leaveCompanyKeyTerms() takes the term
 * back. Membership of a company is either the customer relationship or an entry in the list of
 * additional ids.
 */
#include "models/StoredParticipant.h"

#include "models/Customer.h"
#include "models/RejectedSuggestion.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "models/Vocabulary.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"
#include "core/TextRules.h"

#include <QPointer>

#include <algorithm>

EntityDescription& StoredParticipant::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("StoredParticipant");
        // The order matches Attr in the header, which serves as the index for the accessors. The
        // third value marks an attribute that may be absent, the fourth is its default.
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("name"), AttributeType::String},
            {QStringLiteral("firstName"), AttributeType::String, false, QString(QLatin1String(""))},
            {QStringLiteral("lastName"), AttributeType::String, false, QString(QLatin1String(""))},
            {QStringLiteral("email"), AttributeType::String, true},
            {QStringLiteral("role"), AttributeType::String, true},
            {QStringLiteral("createdAt"), AttributeType::Date},
            {QStringLiteral("usageCount"), AttributeType::Int},
            {QStringLiteral("additionalCustomerIDs"), AttributeType::UuidList},
            {QStringLiteral("customVocabulary"), AttributeType::StringList, false, QByteArray("[]")},
            {QStringLiteral("isSuperuser"), AttributeType::Bool, false, false},
            {QStringLiteral("profileMarkdown"), AttributeType::String, false, QString(QLatin1String(""))},
            {QStringLiteral("profileLastUpdated"), AttributeType::Date, true},
            {QStringLiteral("birthday"), AttributeType::Date, true},
            {QStringLiteral("birthYear"), AttributeType::Int, true},
            {QStringLiteral("family"), AttributeType::String, false, QString(QLatin1String(""))},
            {QStringLiteral("interests"), AttributeType::String, false, QString(QLatin1String(""))},
            {QStringLiteral("structuredFieldsLastUpdated"), AttributeType::Date, true},
        };
        // In the order of Rel. The last name in each entry is the relationship on the other side
        // that points back. Rejected suggestions go with the person, as their delete rule is
        // Cascade.
        e.relationships = {
            {QStringLiteral("customer"), QStringLiteral("Customer"), false, QStringLiteral("participants")},
            {QStringLiteral("speakerMappings"), QStringLiteral("SpeakerMapping"), true, QStringLiteral("participant")},
            {QStringLiteral("rejectedSuggestions"), QStringLiteral("RejectedSuggestion"), true, QStringLiteral("participant"),
                DeleteRule::Cascade},
            {QStringLiteral("attendedTranscriptions"), QStringLiteral("Transcription"), true, QStringLiteral("attendees")},
        };
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : StoredParticipant { };
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

// Building the schema first means that an object is not constructed from a description the schema
// has yet to take in.
const EntityDescription& StoredParticipant::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

StoredParticipant::StoredParticipant()
    : PersistentModel(entityDescription())
{
}

// "  Ann Marie Lee" skips two blanks, finds the next at 5 and gives "Ann" and "Marie Lee". "Ann"
// alone gives an empty second part, and an empty or all-blank name gives two empty parts. Other
// white space, such as a tab, does not split.
std::pair<QString, QString> StoredParticipant::splitName(const QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name[i] == QLatin1Char(' '))
        ++i;
    if (i == name.size())
        return {QString(QLatin1String("")), QString(QLatin1String(""))};
    const qsizetype blank = name.indexOf(QLatin1Char(' '), i);
    if (blank < 0)
        return {name.mid(i), QString(QLatin1String(""))};
    return {name.mid(i, blank - i), name.mid(blank + 1)};
}

// Both create() overloads end here, so the key term is added the same way for each. The three
// names are taken as given; the callers see to it that they agree.
std::shared_ptr<StoredParticipant> StoredParticipant::makeNew(const QString& name, const QString& firstName, const QString& lastName,
    const std::optional<QString>& email, const std::optional<QString>& role, Customer* customer)
{
    std::shared_ptr<StoredParticipant> p(new StoredParticipant());
    p->setId(QUuid::createUuid());
    p->setName(name);
    p->setFirstName(firstName);
    p->setLastName(lastName);
    p->setEmail(email);
    p->setRole(role);
    p->setCreatedAt(Clock::shared().now());
    p->setUsageCount(0);
    p->setAdditionalCustomerIDs({});
    p->setSpeakerMappings({});
    p->setCustomer(customer);
    // A person may be created without a company; then there is no list of key terms to add to.
    if (customer)
        customer->addToVocabulary({name});
    return p;
}

std::shared_ptr<StoredParticipant> StoredParticipant::create(
    const QString& name, const std::optional<QString>& email, const std::optional<QString>& role, Customer* customer)
{
    const auto [first, last] = splitName(name);
    return makeNew(name, first, last, email, role, customer);
}

// The parts are stored as passed and not split again: "Anna Maria" and "Lee" keep "Anna Maria" as
// the first name, whereas the overload for a full name would make it "Anna" and "Maria Lee".
std::shared_ptr<StoredParticipant> StoredParticipant::create(const QString& firstName, const QString& lastName,
    const std::optional<QString>& email, const std::optional<QString>& role, Customer* customer)
{
    QStringList parts;
    if (!firstName.isEmpty())
        parts << firstName;
    if (!lastName.isEmpty())
        parts << lastName;
    return makeNew(parts.join(QLatin1Char(' ')), firstName, lastName, email, role, customer);
}

Customer* StoredParticipant::customer() const { return static_cast<Customer*>(toOne(CustomerRel)); }
void StoredParticipant::setCustomer(Customer* v) { setToOne(CustomerRel, v); }
QList<SpeakerMapping*> StoredParticipant::speakerMappings() const { return toManyAs<SpeakerMapping>(SpeakerMappings); }
void StoredParticipant::setSpeakerMappings(const QList<SpeakerMapping*>& v) { setToManyFrom(SpeakerMappings, v); }
QList<RejectedSuggestion*> StoredParticipant::rejectedSuggestions() const { return toManyAs<RejectedSuggestion>(RejectedSuggestions); }
void StoredParticipant::setRejectedSuggestions(const QList<RejectedSuggestion*>& v) { setToManyFrom(RejectedSuggestions, v); }
QList<Transcription*> StoredParticipant::attendedTranscriptions() const { return toManyAs<Transcription>(AttendedTranscriptions); }
void StoredParticipant::setAttendedTranscriptions(const QList<Transcription*>& v) { setToManyFrom(AttendedTranscriptions, v); }

// Fills the two parts from the full name when both are empty. If either part is set, nothing
// changes, so it can be called again without overwriting names that were entered separately.
void StoredParticipant::migrateNameIfNeeded()
{
    if (!firstName().isEmpty() || !lastName().isEmpty() || name().isEmpty())
        return;
    const auto [first, last] = splitName(name());
    setFirstName(first);
    setLastName(last);
}

namespace {
// Whether another person of the company carries the name.
bool nameSharedInCompany(const Customer& company, const StoredParticipant& person, const QString& name)
{
    // The person is told apart by address, so a namesake counts but the person does not. The
    // comparison is the same one rename() uses to find the key term, so both agree on which names
    // are equal.
    for (const StoredParticipant* other : company.participants())
        if (other != &person && TextRules::canonicallyEqual(other->name(), name))
            return true;
    return false;
}
}

// Call it while the customer link and the name are still in place, since both are read here. Only
// the company in the customer relationship is handled, not those in the additional ids.
void StoredParticipant::leaveCompanyKeyTerms()
{
    // The company took the name as a key term when the person joined it.
    Customer* company = customer();
    if (company && !nameSharedInCompany(*company, *this, name()))
        company->removeFromVocabulary(name());
}

// The order matters: the company's term is looked up by the old name, so that step comes before
// setName(), while the transcripts are formatted after it because they read the new name.
void StoredParticipant::rename(const QString& name)
{
    if (name == this->name())
        return;
    if (Customer* company = customer()) {
        QStringList terms = company->customVocabulary();
        const auto it = std::find_if(terms.cbegin(), terms.cend(), [&](const QString& t) { return TextRules::canonicallyEqual(t, this->name()); });
        const qsizetype at = it == terms.cend() ? -1 : qsizetype(it - terms.cbegin());
        // The old term is left alone if a colleague of the same name still needs it. If the
        // company does not have the term, none is added.
        if (at >= 0 && !nameSharedInCompany(*company, *this, this->name())) {
            // Avoids a duplicate: with the terms "Ann Lee" and "Ann Roe", renaming Ann Lee to Ann
            // Roe drops the first. Otherwise the new name takes the old one's position in the
            // list.
            if (Vocabulary::missingWords(terms, {name}).isEmpty())
                terms.removeAt(at);
            else
                terms[at] = name;
            company->setCustomVocabulary(terms);
        }
    }
    // A meeting set up with the person keeps the new name beside the id.
    const auto followInMeetings = [this](const QString& from, const QString& to) {
        for (Transcription* t : attendedTranscriptions()) {
            const std::optional<QList<QUuid>> ids = t->expectedParticipantIDs();
            QStringList names = t->expectedParticipants();
            // A meeting is touched only if it stores ids, this person's id is among them and the
            // old name is in the list. Without the id, an equal name could belong to somebody
            // else.
            if (!ids || !ids->contains(id()) || !names.contains(from))
                continue;
            // The list holds bare names, so an entry cannot be traced to one of two chosen people
            // with the same name. If another chosen attendee carries the old name, the list stays
            // as it is.
            bool shared = false;
            for (const StoredParticipant* other : t->attendees())
                shared = shared || (other != this && ids->contains(other->id()) && other->name() == from);
            if (!shared) {
                std::replace(names.begin(), names.end(), from, to);
                t->setExpectedParticipants(names);
            }
        }
    };
    // Copied before setName() replaces it; the deferred pass below needs the old name too.
    const QString before = this->name();
    followInMeetings(before, name);
    const auto [first, last] = splitName(name);
    setName(name);
    setFirstName(first);
    setLastName(last);
    // Has to follow setName(): the formatter asks each mapping's participant for its current name.
    for (Transcription* t : namedInTranscriptions())
        t->refreshFormattedTranscript();
    // Meetings still read beside the window follow once they are read.
    if (ModelContext* context = modelContext(); context && context->readsBesideWindow()) {
        // The callback may run after the person is gone. QPointer turns null when the object is
        // destroyed, and the check on it comes before followInMeetings, which holds a plain this
        // pointer.
        const QPointer<StoredParticipant> self(this);
        context->whenRowsRead(this, [self, followInMeetings, before, name] {
            // A later rename makes this callback stale. Going on would write a name into the
            // meetings that the person no longer has.
            if (!self || self->isDeleted() || self->name() != name)
                return;
            // Covers all meetings again, not just the newly read ones. Those already updated no
            // longer list the old name and are skipped, and a transcript whose text comes out the
            // same is not written.
            followInMeetings(before, name);
            for (Transcription* t : self->namedInTranscriptions())
                t->refreshFormattedTranscript();
        });
    }
}

// A person can hold several labels in one meeting, so meetings are collected without repeats, in
// the order of the mappings. Mappings without a meeting are passed over.
QList<Transcription*> StoredParticipant::namedInTranscriptions() const
{
    QList<Transcription*> out;
    for (SpeakerMapping* m : speakerMappings()) {
        Transcription* t = m ? m->transcription() : nullptr;
        if (t && !out.contains(t))
            out.append(t);
    }
    return out;
}

// Counts meetings, not mappings: with three locked mappings, two of them in the same meeting, the
// result is 2. Mappings that are not locked do not count.
qint64 StoredParticipant::confirmedMeetingCount() const
{
    QList<Transcription*> meetings;
    for (SpeakerMapping* m : speakerMappings()) {
        Transcription* t = m && m->userLocked() ? m->transcription() : nullptr;
        if (t && !meetings.contains(t))
            meetings.append(t);
    }
    return meetings.size();
}

bool StoredParticipant::isAssociatedWith(const QUuid& customerID) const
{
    if (Customer* c = customer(); c && c->id() == customerID)
        return true;
    return additionalCustomerIDs().contains(customerID);
}

// Adds the company as an additional one and leaves the customer relationship alone. A null
// company, or one the person already belongs to either way, changes nothing, so ids are not
// repeated. The person's name becomes a key term there as well.
void StoredParticipant::addToCustomer(Customer* c)
{
    if (!c || isAssociatedWith(c->id()))
        return;
    setAdditionalCustomerIDs(additionalCustomerIDs() << c->id());
    c->addToVocabulary({name()});
}

// Works on the additional ids only; a company set through the customer relationship remains.
void StoredParticipant::removeFromCustomer(const QUuid& customerID)
{
    QList<QUuid> ids = additionalCustomerIDs();
    ids.removeAll(customerID);
    setAdditionalCustomerIDs(ids);
}

// Writes only when a word is really missing, so adding known words does not mark the person as
// changed.
void StoredParticipant::addToVocabulary(const QStringList& words)
{
    const QStringList vocab = customVocabulary();
    const QStringList missing = Vocabulary::missingWords(vocab, words);
    if (!missing.isEmpty())
        setCustomVocabulary(vocab + missing);
}

void StoredParticipant::removeFromVocabulary(const QString& word)
{
    QStringList vocab = customVocabulary();
    // remove() edits the local copy and reports whether it did; the stored list is replaced only
    // then.
    if (Vocabulary::remove(vocab, word))
        setCustomVocabulary(vocab);
}

// The name is joined in when the list is read and is not stored in customVocabulary, so a rename
// needs no change there.
QStringList StoredParticipant::effectiveVocabulary() const { return Vocabulary::withName(customVocabulary(), name()); }

// "Ann" and "Lee" give "AL". If either part is empty, the full name decides: the first two words
// of "Ann Marie Lee" give "AM", and the single word "Ann" gives its first two characters, "AN".
// Cutting by grapheme keeps a letter together with its combining marks.
QString StoredParticipant::initials() const
{
    const QString first = firstName();
    const QString last = lastName();
    QString result;
    if (!first.isEmpty() && !last.isEmpty()) {
        result = TextRules::graphemePrefix(first, 1) + TextRules::graphemePrefix(last, 1);
    } else {
        const QStringList words = name().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 2)
            result = TextRules::graphemePrefix(words[0], 1) + TextRules::graphemePrefix(words[1], 1);
        else
            result = TextRules::graphemePrefix(name(), 2);
    }
    return TextRules::fullUppercase(result);
}
