/*
 * Keeps a company's name, key terms and spelling rules consistent with each other while they are
 * edited. Lists are stored as whole values, so each edit reads the list, changes a local copy and
 * writes it back. A new spelling rule passes through checks for empty text, the spelling guard,
 * name confirmation and a duplicate test before it is stored. Renaming also looks at the linked
 * people, because a person's name can be the same text as the company's.
 */
#include "models/Customer.h"

#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/Vocabulary.h"
#include "platform/Clock.h"
#include "platform/AppLogger.h"
#include "core/SpellingCorrectionGuard.h"
#include "core/TextRules.h"

#include <algorithm>

static constexpr auto kLogSource = "Halvora/Customer";

namespace {
// Compares by canonical equivalence, so a precomposed "é" and "e" plus a combining accent are the
// same text.
bool sameText(const QString& a, const QString& b) { return TextRules::canonicallyEqual(a, b); }

// Two rules are the same when the target matches and the wrong spellings match position by
// position. {"a", "b"} and {"b", "a"} with one target are therefore different rules.
bool sameRule(const SpellingCorrection& a, const SpellingCorrection& b)
{
    // The size test has to come first, since the loop below indexes both lists with the same
    // counter.
    if (a.from.size() != b.from.size() || !sameText(a.to, b.to))
        return false;
    for (qsizetype i = 0; i < a.from.size(); ++i)
        if (!sameText(a.from[i], b.from[i]))
            return false;
    return true;
}
}

EntityDescription& Customer::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("Customer");
        // In the order of Attr. The "[]" given for spellingCorrections is the JSON of an empty
        // list, which matches the decoding in spellingCorrections().
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("name"), AttributeType::String},
            {QStringLiteral("createdAt"), AttributeType::Date},
            {QStringLiteral("customVocabulary"), AttributeType::StringList},
            {QStringLiteral("spellingCorrections"), AttributeType::Json, false, QByteArray("[]")},
            {QStringLiteral("defaultExportFolder"), AttributeType::Url, true},
            {QStringLiteral("aiContext"), AttributeType::String, true},
        };
        e.relationships = {
            {QStringLiteral("participants"), QStringLiteral("StoredParticipant"), true, QStringLiteral("customer")},
            {QStringLiteral("transcriptions"), QStringLiteral("Transcription"), true, QStringLiteral("customers")},
        };
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : Customer { };
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

const EntityDescription& Customer::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

Customer::Customer()
    : PersistentModel(entityDescription())
{
}

std::shared_ptr<Customer> Customer::create(const QString& name)
{
    std::shared_ptr<Customer> c(new Customer());
    c->setId(QUuid::createUuid());
    c->setName(name);
    c->setCreatedAt(Clock::shared().now());
    // The lists and the folder are written explicitly, so a new company starts with no terms,
    // rules, people or meetings. Its name still reaches effectiveVocabulary(), which adds it on
    // reading.
    c->setCustomVocabulary({});
    c->setSpellingCorrections({});
    c->setDefaultExportFolder(std::nullopt);
    c->setParticipants({});
    c->setTranscriptions({});
    return c;
}

QList<SpellingCorrection> Customer::spellingCorrections() const
{
    // decodeList() yields an optional. Failure is turned into an empty list here, so callers need
    // no separate error path.
    return SpellingCorrection::decodeList(value(SpellingCorrections).toByteArray()).value_or(QList<SpellingCorrection>{});
}

void Customer::setSpellingCorrections(const QList<SpellingCorrection>& v) { setValue(SpellingCorrections, SpellingCorrection::encodeList(v)); }

std::optional<QUrl> Customer::defaultExportFolder() const
{
    const auto s = optionalString(DefaultExportFolder);
    return s ? std::optional<QUrl>(QUrl(*s)) : std::nullopt;
}

void Customer::setDefaultExportFolder(const std::optional<QUrl>& v)
{
    // Fully encoded text survives the way back through QUrl in the getter: a folder named "a b" is
    // stored as "a%20b". No folder is stored as an absent value, not as an empty URL.
    setOptionalString(DefaultExportFolder, v ? std::optional<QString>(v->toString(QUrl::FullyEncoded)) : std::nullopt);
}

QList<StoredParticipant*> Customer::participants() const { return toManyAs<StoredParticipant>(Participants); }
void Customer::setParticipants(const QList<StoredParticipant*>& v) { setToManyFrom(Participants, v); }
QList<Transcription*> Customer::transcriptions() const { return toManyAs<Transcription>(Transcriptions); }
void Customer::setTranscriptions(const QList<Transcription*>& v) { setToManyFrom(Transcriptions, v); }

void Customer::rename(const QString& name)
{
    // Taken before setName() at the end, because both the key terms and the people are searched
    // for the old name.
    const QString old = this->name();
    if (name == old)
        return;
    QStringList terms = customVocabulary();
    const auto at = std::find_if(terms.begin(), terms.end(), [&](const QString& t) { return sameText(t, old); });
    // A person of the company who carries the old name keeps it as a term.
    const QList<StoredParticipant*> people = participants();
    // If a person has the old name, the vocabulary is left alone altogether. The new company name
    // is not added to it either, but effectiveVocabulary() still supplies it.
    const bool aPersonsName
        = std::any_of(people.begin(), people.end(), [&](const StoredParticipant* p) { return sameText(p->name(), old); });
    if (at != terms.end() && !aPersonsName) {
        // A new name that is already a term must not appear twice, so the old entry is dropped:
        // [Old, New] becomes [New]. Otherwise it is replaced in place and keeps its position:
        // [Old, X] becomes [New, X].
        if (Vocabulary::missingWords(terms, {name}).isEmpty())
            terms.erase(at);
        else
            *at = name;
        setCustomVocabulary(terms);
    }
    setName(name);
}

QStringList Customer::effectiveVocabulary() const { return Vocabulary::withName(customVocabulary(), name()); }

void Customer::addToVocabulary(const QStringList& words)
{
    const QStringList vocab = customVocabulary();
    const QStringList missing = Vocabulary::missingWords(vocab, words);
    // Missing words go to the end, so existing terms keep their order. Nothing is written when all
    // words are already there.
    if (!missing.isEmpty())
        setCustomVocabulary(vocab + missing);
}

void Customer::removeFromVocabulary(const QString& word)
{
    QStringList vocab = customVocabulary();
    // remove() works on the local copy, which is stored only if it reports a change.
    if (Vocabulary::remove(vocab, word))
        setCustomVocabulary(vocab);
}

SpellingCorrectionGuard::Ergebnis Customer::judgeSpellingCorrection(const QStringList& from, const QString& to) const
{
    QStringList knownNames;
    for (StoredParticipant* p : participants())
        knownNames << p->name();
    QList<SpellingCorrectionGuard::Regel> rules;
    for (const SpellingCorrection& r : spellingCorrections())
        rules.append({r.from, r.to});
    // The effective vocabulary is passed, not the stored one, so the company's own name counts
    // even when it is not among the key terms.
    return SpellingCorrectionGuard::pruefe(from, to, knownNames, effectiveVocabulary(), rules);
}

QStringList Customer::namesRewrittenBy(const QStringList& from, const QString& to) const
{
    // The company's name comes first, followed by the people in relationship order.
    // addSpellingCorrection() puts the first reported name in its log line.
    QStringList names {name()};
    for (StoredParticipant* p : participants())
        names << p->name();
    return SpellingCorrectionGuard::umgeschriebeneNamen(from, to, names);
}

void Customer::addSpellingCorrection(const QStringList& from, const QString& to, bool namesConfirmed)
{
    // A rule whose right spelling is empty would replace words by nothing in
    // every later transcription of the company; so would empty wrong spellings.
    if (TextRules::trimWhitespaceAndNewlines(to).isEmpty()) {
        // The whole rule is refused here, with one warning for each wrong spelling. An empty
        // `from` therefore leaves no log entry.
        for (const QString& entry : from)
            AppLogger::shared().warning(
                QStringLiteral("Schreibweisen-Regel abgelehnt (leeresZiel): '%1' -> '%2'").arg(entry, to), kLogSource);
        return;
    }
    QStringList candidates;
    for (const QString& entry : from) {
        // Trimming serves only this test. An entry with text in it goes on to the guard with its
        // surrounding spaces intact.
        if (TextRules::trimWhitespaceAndNewlines(entry).isEmpty()) {
            AppLogger::shared().warning(
                QStringLiteral("Schreibweisen-Regel abgelehnt (leererEintrag): '%1' -> '%2'").arg(entry, to), kLogSource);
            continue;
        }
        candidates << entry;
    }

    const auto result = judgeSpellingCorrection(candidates, to);
    for (const auto& refusal : result.abgelehnt)
        AppLogger::shared().warning(QStringLiteral("Schreibweisen-Regel abgelehnt (%1): '%2' -> '%3'")
                                        .arg(SpellingCorrectionGuard::grundRawValue(refusal.grund), refusal.eintrag, to),
            kLogSource);
    QStringList accepted = result.akzeptiert;
    if (!namesConfirmed) {
        accepted.removeIf([&](const QString& entry) {
            // Each spelling is tested by itself, so one that touches a name does not take the
            // others down. With {"A", "B"} where only "A" rewrites a name, the rule is stored with
            // "B" alone.
            const QStringList names = namesRewrittenBy({entry}, to);
            if (names.isEmpty())
                return false;
            AppLogger::shared().warning(QStringLiteral("Schreibweisen-Regel nicht bestaetigt (Name '%1'): '%2' -> '%3'")
                                            .arg(names.first(), entry, to),
                kLogSource);
            return true;
        });
    }
    // Without this, a rule with no wrong spellings would be stored once everything has been
    // refused.
    if (accepted.isEmpty())
        return;
    const SpellingCorrection rule{accepted, to};
    QList<SpellingCorrection> rules = spellingCorrections();
    // The comparison uses the accepted spellings, not the proposed ones, so a proposal that
    // shrinks to an existing rule adds nothing.
    for (const SpellingCorrection& r : rules)
        if (sameRule(r, rule))
            return;
    rules.append(rule);
    setSpellingCorrections(rules);
}

void Customer::removeSpellingCorrection(const SpellingCorrection& correction)
{
    QList<SpellingCorrection> rules = spellingCorrections();
    // Drops every rule equal to the given one. The list is written back even when none matched.
    rules.removeIf([&](const SpellingCorrection& r) { return sameRule(r, correction); });
    setSpellingCorrections(rules);
}

QList<QVariantMap> Customer::spellingCorrectionsForAPI() const
{
    QList<QVariantMap> out;
    for (const SpellingCorrection& r : spellingCorrections()) {
        QVariantMap m;
        m.insert(QStringLiteral("from"), r.from);
        m.insert(QStringLiteral("to"), r.to);
        out.append(m);
    }
    return out;
}
