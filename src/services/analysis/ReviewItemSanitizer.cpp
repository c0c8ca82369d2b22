/*
 * Decides which review items are worth showing and returns their indices, leaving the items
 * untouched. `keptIndices` drops items without a differing heard spelling and those `istFehlalarm`
 * rejects, then merges what is left by name. Words are compared in the form `TextNormalForm` gives
 * them, and lengths and edit distances count whole characters rather than UTF-16 units.
 */
#include "services/analysis/ReviewItemSanitizer.h"

#include "core/TextNormalForm.h"
#include "core/TextRules.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace ReviewItemSanitizer {

namespace {

// A text as its user-perceived characters, so lengths and edits count what a
// reader sees.
QStringList characters(const QString& s)
{
    // An empty text gives an empty list, because the finder reports no boundary at once.
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype from = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        out << s.mid(from, next - from);
        from = next;
    }
    return out;
}

// The limit only saves work when the lengths alone rule a match out: 3 against 8 characters with
// limit 2 returns 3, not the real distance. Otherwise the full distance comes back and may exceed
// the limit, so callers must compare the result with it.
int levenshteinOf(const QStringList& a, const QStringList& b, int limit)
{
    if (std::abs(int(a.size()) - int(b.size())) > limit)
        return limit + 1;
    if (a.isEmpty())
        return int(b.size());
    if (b.isEmpty())
        return int(a.size());
    std::vector<int> previous(b.size() + 1);
    std::vector<int> current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // The finished row becomes `previous`, which is why the result is read from there after
        // the loop.
        std::swap(previous, current);
    }
    return previous[b.size()];
}

QList<int> dedupliziert(const QList<int>& indices, const QList<Item>& items, const std::function<QString(const Item&)>& schluessel)
{
    QHash<QString, int> chosen;
    QStringList order;
    for (int index : indices) {
        const QString key = schluessel(items[index]);
        const auto it = chosen.find(key);
        if (it == chosen.end()) {
            chosen.insert(key, index);
            order << key;
        } else if (items[index].confidence > items[*it].confidence) {
            // Strictly greater only: equal values and NaN keep the earlier item.
            *it = index;
        }
    }
    QList<int> out;
    out.reserve(order.size());
    for (const QString& key : order)
        out << chosen.value(key);
    return out;
}
}

int gemeinsamerPraefix(const QString& a, const QString& b)
{
    const QStringList ca = characters(a);
    const QStringList cb = characters(b);
    int n = 0;
    while (n < ca.size() && n < cb.size() && ca[n] == cb[n])
        ++n;
    return n;
}

int levenshtein(const QString& a, const QString& b, int limit) { return levenshteinOf(characters(a), characters(b), limit); }

// True when the heard spelling has at least one word the name lacks. The name's own words in
// another order, or only some of them, are no evidence.
bool hatObservedEvidenz(const Item& item)
{
    const QStringList observed = TextNormalForm::tokens(item.observed.value_or(QString()));
    if (observed.isEmpty())
        return false;
    const QStringList nameWords = TextNormalForm::tokens(item.suspectedName);
    const QSet<QString> name(nameWords.begin(), nameWords.end());
    return std::any_of(observed.begin(), observed.end(), [&](const QString& w) { return !name.contains(w); });
}

// True means the item is dropped, so each doubt answers false. A false alarm needs a quote that
// already holds part of the name and, for every name word missing from it, nothing that looks like
// a misspelling of that word.
bool istFehlalarm(const Item& item)
{
    if (hatObservedEvidenz(item))
        return false;
    const QStringList name = TextNormalForm::tokens(item.suspectedName);
    const QStringList quote = TextNormalForm::tokens(item.quote);
    if (name.isEmpty() || quote.isEmpty())
        return false;
    const QSet<QString> quoteWords(quote.begin(), quote.end());
    if (std::none_of(name.begin(), name.end(), [&](const QString& w) { return quoteWords.contains(w); }))
        return false;

    // Neighbouring words are also tried joined, to find a name that was heard as two words.
    QStringList candidates = quote;
    for (qsizetype i = 0; i + 1 < quote.size(); ++i)
        candidates << quote[i] + quote[i + 1];
    QList<QStringList> candidateChars;
    candidateChars.reserve(candidates.size());
    for (const QString& c : candidates)
        candidateChars << characters(c);

    for (const QString& w : name) {
        if (quoteWords.contains(w))
            continue;
        const QStringList wc = characters(w);
        // Half the word's length, rounded up, but at least 2: a word of 5 characters allows 3
        // edits, one of 10 allows 5.
        const int limit = std::max(2, int(wc.size() + 1) / 2);
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const QStringList& cc = candidateChars[i];
            // An exact match can only be a joined pair here, since `w` is not among the quote's
            // words; it is the right name written apart, not a misspelling. Very short words and
            // other first letters are skipped because they would match too easily.
            if (candidates[i] == w || cc.size() < 3 || wc.size() < 3 || cc.front() != wc.front())
                continue;
            int prefix = 0;
            while (prefix < cc.size() && prefix < wc.size() && cc[prefix] == wc[prefix])
                ++prefix;
            // Three shared leading characters suffice however much the endings differ; otherwise
            // the distance decides.
            if (prefix >= 3 || levenshteinOf(cc, wc, limit) <= limit)
                return false;
        }
    }
    return true;
}

QList<int> keptIndices(const QList<Item>& items)
{
    QList<int> kept;
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const QString observed = TextRules::trimWhitespaceAndNewlines(item.observed.value_or(QString()));
        if (observed.isEmpty())
            continue;
        if (TextNormalForm::of(observed) == TextNormalForm::of(item.suspectedName))
            continue;
        if (istFehlalarm(item))
            continue;
        kept << i;
    }
    // Normal forms are computed per item once for both passes.
    QHash<const Item*, std::pair<QString, QString>> forms;
    // Keyed by address, which works because `dedupliziert` hands the key function references into
    // this same unchanged list. A copied item would miss its entry and get empty forms.
    for (int i : kept)
        forms.insert(&items[i], {TextNormalForm::of(items[i].suspectedName), TextNormalForm::of(items[i].quote)});
    kept = dedupliziert(kept, items, [&](const Item& it) {
        const auto& f = forms[&it];
        return f.first + QLatin1Char('|') + f.second;
    });
    // The second pass ignores the quote, so a name found in several places is asked about once.
    return dedupliziert(kept, items, [&](const Item& it) { return forms[&it].first; });
}
}
