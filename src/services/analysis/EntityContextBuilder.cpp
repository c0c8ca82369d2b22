/*
 * Turns companies and people into one JSON object in a single pass of `build`. It picks the people
 * who belong to the companies, gives each the misheard spellings from correction rules that target
 * their name, then adds the pooled vocabulary and the joined free text. Input order decides what
 * survives the caps, since the first entries are kept throughout. Nothing is stored between calls.
 */
#include "services/analysis/EntityContextBuilder.h"

#include "core/TextRules.h"

#include <QJsonArray>
#include <QSet>
#include <QTextBoundaryFinder>

namespace EntityContextBuilder {

namespace {

// A single text goes out bare, since there is nothing to tell apart; several each get their
// company's name as a heading. Two texts of 1500 plain letters from companies A and B join to 3008
// units, so the last cut leaves all of A's text and 492 letters of B's.
std::optional<QString> joinedCompanyContext(const QList<CompanyInput>& companies)
{
    QList<std::pair<QString, QString>> blocks;
    for (const CompanyInput& c : companies) {
        if (const auto capped = cappedCompanyContext(c.aiContext))
            blocks.append({c.name, *capped});
    }
    if (blocks.isEmpty())
        return std::nullopt;
    if (blocks.size() == 1)
        return blocks.front().second;
    QStringList parts;
    for (const auto& [name, context] : blocks)
        parts << name + QStringLiteral(":\n") + context;
    // Later companies' text is cut first.
    return cappedCompanyContext(parts.join(QStringLiteral("\n\n")));
}

bool belongs(const PersonInput& person, const QSet<QUuid>& companyIDs)
{
    if (person.primaryCompanyID && companyIDs.contains(*person.primaryCompanyID))
        return true;
    for (const QUuid& id : person.additionalCompanyIDs) {
        if (companyIDs.contains(id))
            return true;
    }
    return false;
}
}

std::optional<QString> cappedCompanyContext(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = TextRules::trimWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.size() <= maxContextUtf16)
        return trimmed;
    // Whole characters only: the cut lands on the last boundary within the cap.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    // Stays 0 when the very first character is longer than the cap; the result is then empty and
    // reported as absent.
    qsizetype end = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1 && next <= maxContextUtf16; next = finder.toNextBoundary())
        end = next;
    const QString result = trimmed.left(end);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QJsonObject> build(const QList<CompanyInput>& companies, const QList<PersonInput>& people)
{
    if (companies.isEmpty())
        return std::nullopt;
    QSet<QUuid> companyIDs;
    for (const CompanyInput& c : companies)
        companyIDs.insert(c.id);

    // Pointers into the caller's list, which stays unchanged for the whole call, so nothing is
    // copied.
    QList<const PersonInput*> selected;
    QSet<QUuid> seen;
    for (const PersonInput& p : people) {
        if (selected.size() == maxPeople)
            break;
        // People without a link to these companies, and repeated ids, are passed over before they
        // can use up one of the places.
        if (!belongs(p, companyIDs) || seen.contains(p.id))
            continue;
        seen.insert(p.id);
        selected.append(&p);
    }
    if (selected.isEmpty())
        return std::nullopt;

    QStringList names;
    // Rules of all companies are pooled: a person can get aliases from a rule kept at another
    // company of the meeting.
    QList<const CorrectionInput*> corrections;
    for (const CompanyInput& c : companies) {
        names << c.name;
        for (const CorrectionInput& k : c.corrections)
            corrections.append(&k);
    }

    // The fold of every correction target, once, for the walk per person.
    QList<QString> foldedTargets;
    foldedTargets.reserve(corrections.size());
    for (const CorrectionInput* k : corrections)
        foldedTargets.append(TextRules::fold(k->to));

    QJsonArray peopleJson;
    for (const PersonInput* p : selected) {
        const QString key = TextRules::fold(p->name);
        QStringList aliases;
        QSet<QString> taken;
        for (qsizetype i = 0; i < corrections.size(); ++i) {
            // Names are matched by their folded form, so a rule's target need not be spelled
            // exactly like the person's name.
            if (foldedTargets[i] != key)
                continue;
            for (const QString& from : corrections[i]->from) {
                const QString alias = TextRules::graphemePrefix(from, maxPersonNameLength);
                // Duplicates are judged after the cut, so two spellings that differ only beyond
                // the length limit count as one alias.
                if (taken.contains(alias))
                    continue;
                taken.insert(alias);
                aliases << alias;
            }
        }
        peopleJson.append(QJsonObject {
            {QStringLiteral("name"), TextRules::graphemePrefix(p->name, maxPersonNameLength)},
            {QStringLiteral("aliases"), QJsonArray::fromStringList(aliases.mid(0, maxAliases))},
        });
    }

    QStringList vocabulary;
    QSet<QString> terms;
    for (const CompanyInput& c : companies) {
        for (const QString& term : c.vocabulary) {
            // Leaves only the inner loop; for later companies the check stops at their first term,
            // so the total holds across companies.
            if (vocabulary.size() == maxTerms)
                break;
            const QString cut = TextRules::graphemePrefix(term, maxTermLength);
            if (terms.contains(cut))
                continue;
            terms.insert(cut);
            vocabulary << cut;
        }
    }

    QJsonObject context {
        {QStringLiteral("company_name"), TextRules::graphemePrefix(names.join(QStringLiteral(" / ")), maxCompanyNameLength)},
        {QStringLiteral("people"), peopleJson},
        {QStringLiteral("vocabulary"), QJsonArray::fromStringList(vocabulary)},
    };
    // The key is left out when no company has usable text, rather than sent empty.
    if (const auto joined = joinedCompanyContext(companies))
        context.insert(QStringLiteral("company_context"), *joined);
    return context;
}
}
