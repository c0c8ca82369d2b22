/*
 * Chooses one company out of the candidates for a given text, comparing normal forms. zielFirma
 * collects the candidates that know the text, answers with certainty when exactly one does or when
 * there is only one candidate, and otherwise lets before rank the remaining pool and marks the
 * answer as not unique.
 */
#include "services/analysis/ReviewLearningTargets.h"

#include "core/TextNormalForm.h"
#include "core/TextRules.h"

#include <algorithm>

namespace ReviewLearningTargets {

namespace {
// The caller passes the text already in normal form; the entries are converted here on each call.
bool knows(const CompanyCandidate& c, const QString& normal)
{
    const auto same = [&](const QString& entry) { return TextNormalForm::of(entry) == normal; };
    return std::any_of(c.vocabulary.begin(), c.vocabulary.end(), same)
        || std::any_of(c.mitgliedsNamen.begin(), c.mitgliedsNamen.end(), same);
}

// The fixed order: more members first, then the normal-form name, then the id text.
bool before(const CompanyCandidate& c, const CompanyCandidate& best)
{
    if (c.mitgliedsNamen.size() != best.mitgliedsNamen.size())
        return c.mitgliedsNamen.size() > best.mitgliedsNamen.size();
    const QString a = TextNormalForm::of(c.name);
    const QString b = TextNormalForm::of(best.name);
    if (a != b)
        return TextRules::scalarLess(a, b);
    return TextRules::uuidString(c.id) < TextRules::uuidString(best.id);
}
}

std::optional<Auswahl> zielFirma(const QString& text, const QList<CompanyCandidate>& kandidaten)
{
    if (kandidaten.isEmpty())
        return std::nullopt;
    const QString normal = TextNormalForm::of(text);
    QList<const CompanyCandidate*> matches;
    for (const CompanyCandidate& c : kandidaten) {
        if (knows(c, normal))
            matches << &c;
    }
    if (matches.size() == 1)
        return Auswahl {matches.front()->id, true};
    if (kandidaten.size() == 1)
        return Auswahl {kandidaten.front().id, true};
    QList<const CompanyCandidate*> pool = matches;
    // A single match has already returned, so fewer than two means none, and all candidates
    // compete. With two matches among five candidates, only those two do.
    if (pool.size() < 2) {
        pool.clear();
        for (const CompanyCandidate& c : kandidaten)
            pool << &c;
    }
    const CompanyCandidate* best = pool.front();
    // Only a strictly better candidate replaces the best so far, so on a full tie the earlier one
    // stays.
    for (qsizetype i = 1; i < pool.size(); ++i) {
        if (before(*pool[i], *best))
            best = pool[i];
    }
    return Auswahl {best->id, false};
}
}
