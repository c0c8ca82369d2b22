/*
 * Turns companies, people and meetings into the terms and spelling rules of a transcription, and
 * keeps those rules away from the names of the meeting's own people. meetingNames gathers these
 * names, and keptSpellings breaks names into the forms to protect. namesTouched holds one
 * correction against a list of names, and applicableCorrections drops a wrong spelling as soon as
 * that finds a name. The functions share no state; collect reads the people from the shared
 * database.
 */
#include "app/pipeline/TranscriptionVocabulary.h"

#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/attendees/AttendeeDefaultResolver.h"
#include "services/store/DatabaseService.h"

#include <QRegularExpression>

#include <algorithm>

namespace TranscriptionVocabulary {

// Goes through every stored person, not only those in takingPart, so someone absent from the
// meeting still adds terms through one of the companies. Terms are compared as exact strings:
// "Budget" and "budget" both stay.
std::optional<QStringList> collect(const QList<Customer*>& customers, const QSet<QUuid>& takingPart)
{
    QSet<QString> terms;
    for (Customer* c : customers)
        for (const QString& t : c->effectiveVocabulary())
            terms.insert(t);
    const auto people = DatabaseService::shared().modelContext().fetch<StoredParticipant>();
    for (const auto& person : people) {
        bool belongs = false;
        for (Customer* c : customers) {
            if (person->isAssociatedWith(c->id())) {
                belongs = true;
                break;
            }
        }
        if (!belongs)
            belongs = takingPart.contains(person->id());
        // The person's own list decides: while it is empty nothing is taken from her, whatever
        // effectiveVocabulary would return.
        if (belongs && !person->customVocabulary().isEmpty())
            for (const QString& t : person->effectiveVocabulary())
                terms.insert(t);
    }
    if (terms.isEmpty())
        return std::nullopt;
    return QStringList(terms.begin(), terms.end());
}

std::optional<QList<QVariantMap>> mergeSpellingCorrections(const QList<Customer*>& customers)
{
    auto valueText = [](const QVariant& v) {
        if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
            QStringList quoted;
            for (const QString& s : v.toStringList())
                quoted << QLatin1Char('"') + s + QLatin1Char('"');
            return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        return v.toString();
    };
    QSet<QString> seen;
    QList<QVariantMap> out;
    for (Customer* c : customers) {
        for (const QVariantMap& rule : c->spellingCorrectionsForAPI()) {
            QStringList entries;
            // Two rules count as the same when their sorted key=value texts match: from "Meier"
            // and "Mayer" with to "Maier" gives from=["Meier", "Mayer"],to=Maier. The order inside
            // a list counts, so the same spellings listed the other way round make a second rule.
            for (auto it = rule.constBegin(); it != rule.constEnd(); ++it)
                entries << it.key() + QLatin1Char('=') + valueText(it.value());
            std::sort(entries.begin(), entries.end(), TextRules::scalarLess);
            const QString signature = entries.join(QLatin1Char(','));
            if (seen.contains(signature))
                continue;
            seen.insert(signature);
            out.append(rule);
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// Someone found in several roles is listed several times; keptSpellings collapses the repeats in
// its set.
QStringList meetingNames(const Transcription& transcription, ModelContext& context)
{
    QStringList names;
    for (StoredParticipant* p : transcription.attendees())
        names << p->name();
    // A workshop, a keynote or a merged meeting knows some of its people
    // only as the speakers they were assigned to.
    for (SpeakerMapping* m : transcription.speakerMappings())
        if (StoredParticipant* p = m ? m->participant() : nullptr)
            names << p->name();
    for (StoredParticipant* p : AttendeeDefaultResolver::expectedPeople(transcription, context))
        names << p->name();
    if (!transcription.expectedParticipantIDs())
        names << transcription.expectedParticipants();
    return names;
}

// "Berg, Anna-Maria (Dr.)" yields the whole text, its readingOrderName form, and the words "Berg",
// "Anna-Maria" and "Dr". Case is kept as stored, so a lookup in the set is exact.
QSet<QString> keptSpellings(const QStringList& names)
{
    static const QRegularExpression gaps(QStringLiteral("[\\s,]+"));
    // Combining marks belong to the word: a letter without a composed form would otherwise lose
    // its accent at the word's end.
    const auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    QSet<QString> out;
    for (const QString& name : names) {
        const QString whole = TextRules::trimWhitespaceAndNewlines(name.normalized(QString::NormalizationForm_C));
        if (whole.isEmpty())
            continue;
        out.insert(whole);
        out.insert(TextRules::readingOrderName(whole));
        for (const QString& piece : whole.split(gaps, Qt::SkipEmptyParts)) {
            qsizetype from = 0, to = piece.size();
            while (from < to && !isWordCharacter(piece.at(from)))
                ++from;
            while (to > from && !isWordCharacter(piece.at(to - 1)))
                --to;
            if (from < to)
                out.insert(piece.mid(from, to - from));
        }
    }
    return out;
}

namespace {
// A name's words as two spellings of one person's name compare: split at
// white space and commas, punctuation at a word's ends left out, each word
// folded (case, umlaut spellings, diacritics).
QStringList foldedWords(const QString& name)
{
    static const QRegularExpression gaps(QStringLiteral("[\\s,\\x{00A0}\\x{202F}]+"), QRegularExpression::UseUnicodePropertiesOption);
    const auto isWordCharacter = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    QStringList out;
    for (const QString& piece : name.normalized(QString::NormalizationForm_C).split(gaps, Qt::SkipEmptyParts)) {
        qsizetype from = 0, to = piece.size();
        while (from < to && !isWordCharacter(piece.at(from)))
            ++from;
        while (to > from && !isWordCharacter(piece.at(to - 1)))
            --to;
        if (from < to)
            out << TextRules::personNameKey(piece.mid(from, to - from));
    }
    return out;
}

// Whether `words` stand one after another in `name`.
bool holdsRun(const QStringList& name, const QStringList& words)
{
    // An empty run would match at the first position of every name. namesTouched relies on this
    // answer when it passes no words to switch the test off.
    if (words.isEmpty())
        return false;
    // In "anna maria berg" the run "maria berg" is found at index 1, while "anna berg" is not
    // found, because its words are not neighbours there.
    for (qsizetype at = 0; at + words.size() <= name.size(); ++at)
        if (name.mid(at, words.size()) == words)
            return true;
    return false;
}
}

bool sameName(const QString& a, const QString& b)
{
    // The key is checked for being empty because two blank names would otherwise compare equal.
    const QString key = TextRules::personNameKey(TextRules::trimWhitespaceAndNewlines(a));
    return !key.isEmpty() && key == TextRules::personNameKey(TextRules::trimWhitespaceAndNewlines(b));
}

// Each trimmed name faces four tests: the exact spelling among its kept forms, a change made by
// correctName, and the folded words of `from` as a run in the stored order or in reading order.
// When `from` and `to` are the same name, only the first two remain. The result holds trimmed
// names without repeats, in the order of `people`.
QStringList namesTouched(const QStringList& people, const QString& from, const QString& to)
{
    // Composed like the forms in keptSpellings; a decomposed umlaut would otherwise miss its
    // composed twin in the exact lookup.
    const QString wanted = from.normalized(QString::NormalizationForm_C);
    // A correction of the casing or the umlaut spelling alone renames nobody.
    const QStringList wantedWords = sameName(from, to) ? QStringList() : foldedWords(from);
    QStringList out;
    for (const QString& name : people) {
        const QString trimmed = TextRules::trimWhitespaceAndNewlines(name);
        if (trimmed.isEmpty() || out.contains(trimmed))
            continue;
        // A person is written as carelessly as she was stored: "anna berg"
        // is Anna Berg's name to a correction of "Anna".
        if (keptSpellings({trimmed}).contains(wanted) || TextRules::correctName(trimmed, from, to) != trimmed
            || holdsRun(foldedWords(trimmed), wantedWords)
            || holdsRun(foldedWords(TextRules::readingOrderName(trimmed)), wantedWords))
            out << trimmed;
    }
    return out;
}

QList<std::pair<QString, QString>> applicableCorrections(const QList<QVariantMap>& rules, const QSet<QString>& kept)
{
    const QStringList keptList(kept.begin(), kept.end());
    QList<std::pair<QString, QString>> corrections;
    for (const QVariantMap& rule : rules) {
        const QString to = rule.value(QStringLiteral("to")).toString();
        // Each wrong spelling is judged alone, so a rule can lose one and keep the others: with
        // "Anna" kept, from "Anna" and "Hanna" to "Hannah" can still correct "Hanna".
        for (const QString& from : rule.value(QStringLiteral("from")).toStringList()) {
            // Two words of "Anna Maria Berg" are neither her name nor a word
            // of it; "anna berg" is her name as well.
            if (namesTouched(keptList, from, to).isEmpty())
                corrections.append({from, to});
        }
    }
    return corrections;
}
}
