/*
 * Compares, folds, cuts, trims and corrects text with regard to what a reader sees, where one
 * character may take several QChars. Several of the matching functions first bring both sides to
 * NFC or to a folded form, so that composed and decomposed accents agree. Name correction runs
 * from `correctName` through `correctNames` to `nameSpans`, which asks more of a match than word
 * boundaries do. The only lasting state is two collators per thread, built at first use with the
 * system locale of that time.
 */
#include "core/TextRules.h"

#include <QChar>
#include <QCollator>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextRules {

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Numeric mode compares digits by value, so "Call 2" comes before "Call 10". The result is reduced
// to -1, 0 or 1, so callers need not depend on the size of the collator's answer.
int localizedStandardCompare(const QString& a, const QString& b)
{
    static thread_local QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Without numeric mode digits compare as characters, so here "Call 10" comes before "Call 2".
int localizedCaseInsensitiveCompare(const QString& a, const QString& b)
{
    static thread_local QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool localizedCaseInsensitiveContains(const QString& haystack, const QString& needle)
{
    return haystack.normalized(QString::NormalizationForm_C)
        .contains(needle.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

// Independent of locale and normalization. U+1F600 is stored as 0xD83D 0xDE00 and by code units
// would sort before U+FF5E; read as one code point it sorts after. A lone surrogate is compared by
// its own value, and where one text is the start of the other, the shorter comes first.
int scalarCompare(const QString& a, const QString& b)
{
    // Iterate by code point: UTF-16 order differs from scalar order for
    // characters above U+FFFF versus U+E000..U+FFFF.
    auto ia = a.cbegin(), ib = b.cbegin();
    while (ia != a.cend() && ib != b.cend()) {
        char32_t ca = ia->unicode(), cb = ib->unicode();
        if (ia->isHighSurrogate() && ia + 1 != a.cend() && (ia + 1)->isLowSurrogate()) {
            ca = QChar::surrogateToUcs4(*ia, *(ia + 1));
            ++ia;
        }
        if (ib->isHighSurrogate() && ib + 1 != b.cend() && (ib + 1)->isLowSurrogate()) {
            cb = QChar::surrogateToUcs4(*ib, *(ib + 1));
            ++ib;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++ia;
        ++ib;
    }
    if (ia == a.cend() && ib == b.cend())
        return 0;
    return ia == a.cend() ? -1 : 1;
}

bool scalarLess(const QString& a, const QString& b) { return scalarCompare(a, b) < 0; }

int graphemeCount(const QString& s)
{
    if (s.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    // The finder starts at 0, so each step closes one grapheme and the end of the text closes the
    // last.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Cuts only between graphemes, so an accent is not parted from its letter. A text with fewer than
// `count` graphemes comes back as it is.
QString graphemePrefix(const QString& s, int count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int pos = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return s;
        pos = int(next);
    }
    return s.left(pos);
}

// Steps back from the end one grapheme at a time. Reaching position 0 means that `count` covers
// the whole text, so the text itself is returned.
QString graphemeSuffix(const QString& s, int count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    finder.toEnd();
    int pos = int(s.size());
    for (int i = 0; i < count; ++i) {
        const qsizetype prev = finder.toPreviousBoundary();
        if (prev == -1 || prev == 0)
            return s;
        pos = int(prev);
    }
    return s.mid(pos);
}

QString fullUppercase(const QString& s) { return s.toUpper(); }

// Decomposes so that accents become marks of their own, drops those marks and recomposes. Letters
// without a decomposition, such as ø or ł, keep their form.
QString stripDiacritics(const QString& s)
{
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.normalized(QString::NormalizationForm_C);
}

// Marks go before case is folded, and the result is composed at the end so that two folded texts
// can be compared directly: "STRASSE" and "Straße" both give "strasse".
QString fold(const QString& s)
{
    QString out = stripDiacritics(s);
    // Case folding maps ß to "ss" already; the explicit replace covers ẞ and
    // keeps the rule obvious.
    out = out.toCaseFolded();
    out.replace(QChar(0x00DF), QLatin1String("ss"));
    return out.normalized(QString::NormalizationForm_C);
}

bool foldedEqual(const QString& a, const QString& b) { return fold(a) == fold(b); }

bool foldedContains(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty())
        return true;
    return fold(haystack).contains(fold(needle));
}

// Turns "Last, First" into "First Last" only when there is exactly one comma with text on both
// sides. Anything else, such as "A, B, C" or "Smith,", comes back unchanged.
QString readingOrderName(const QString& name)
{
    const QStringList parts = name.split(QLatin1Char(','));
    if (parts.size() != 2)
        return name;
    const QString last = trimWhitespaceAndNewlines(parts[0]);
    const QString first = trimWhitespaceAndNewlines(parts[1]);
    if (last.isEmpty() || first.isEmpty())
        return name;
    return first + QLatin1Char(' ') + last;
}

// Builds a key under which several ways of writing a name meet: "Müller, Jan" and "jan mueller"
// both give "jan mueller", while "Jan Muller" stays apart. The umlauts are replaced before `fold`,
// which would strip them to plain vowels and lose the "e". Case is folded first, so only the small
// letters need replacing.
QString personNameKey(const QString& name)
{
    QString out = readingOrderName(name).normalized(QString::NormalizationForm_C).toCaseFolded();
    // German writes an umlaut as its vowel and "e" where the letter is missing.
    out.replace(QChar(0x00E4), QLatin1String("ae"));
    out.replace(QChar(0x00F6), QLatin1String("oe"));
    out.replace(QChar(0x00FC), QLatin1String("ue"));
    return fold(out).simplified();
}

namespace {
// Folds case and ß but keeps accents, unlike `fold`: "É" becomes "é", not "e".
QString caseKey(const QString& s)
{
    QString out = s.normalized(QString::NormalizationForm_C).toCaseFolded();
    out.replace(QChar(0x00DF), QLatin1String("ss"));
    out.replace(QChar(0x1E9E), QLatin1String("ss"));
    return out;
}

bool isAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}
}

QString searchKey(const QString& s) { return caseKey(s); }

// Joins surrogate pairs before asking for the combining class, since some combining marks lie
// above U+FFFF.
bool hasCombiningMark(const QString& key)
{
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t c = key.at(i).unicode();
        if (key.at(i).isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(key.at(i), key.at(i + 1));
            ++i;
        }
        if (QChar::combiningClass(c) != 0)
            return true;
    }
    return false;
}

namespace {
// Where `word` stands as a whole word in `text` (both in NFC): starts of
// non-overlapping occurrences.
QList<qsizetype> wholeWordStarts(const QString& text, const QString& word)
{
    QList<qsizetype> out;
    if (word.isEmpty() || text.size() < word.size())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    const auto atBoundary = [&finder](qsizetype position) {
        finder.setPosition(position);
        return finder.isAtBoundary();
    };
    for (qsizetype at = text.indexOf(word); at >= 0;) {
        const qsizetype end = at + word.size();
        if (atBoundary(at) && atBoundary(end)) {
            out << at;
            // Goes on behind the match so that occurrences do not overlap. A rejected match moves
            // on by one QChar only, as a valid one may begin inside it.
            at = text.indexOf(word, end);
        } else {
            at = text.indexOf(word, at + 1);
        }
    }
    return out;
}
}

bool containsWholeWord(const QString& text, const QString& word)
{
    return !wholeWordStarts(text.normalized(QString::NormalizationForm_C), word.normalized(QString::NormalizationForm_C))
                .isEmpty();
}

namespace {
bool isHyphen(QChar c) { return c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x2011); }
bool isApostrophe(QChar c) { return c == QLatin1Char('\'') || c == QChar(0x2019); }
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

// Where `name` stands as a name of its own in `text` (both in NFC): the spans
// of non-overlapping occurrences, a possessive's apostrophe and "s" left out.
QList<std::pair<qsizetype, qsizetype>> nameSpans(const QString& text, const QString& name)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    if (name.isEmpty() || text.size() < name.size())
        return out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    const auto atBoundary = [&finder](qsizetype position) {
        finder.setPosition(position);
        return finder.isAtBoundary();
    };
    // Positions outside the text read as a null QChar, which is neither hyphen, apostrophe nor
    // letter, so the tests below need no checks at the text's ends.
    const auto at = [&text](qsizetype i) { return i >= 0 && i < text.size() ? text.at(i) : QChar(); };
    for (qsizetype start = text.indexOf(name); start >= 0;) {
        const qsizetype end = start + name.size();
        // "Jan's" is one word to the boundaries; its name ends at the apostrophe.
        const bool possessive = isApostrophe(at(end)) && (at(end + 1) == QLatin1Char('s') || at(end + 1) == QLatin1Char('S'))
            && atBoundary(end + 2);
        const bool whole = atBoundary(start) && (atBoundary(end) || possessive);
        // Word boundaries alone would accept "Jan" in "Jan-Peter". A hyphen with a letter, digit
        // or mark on its far side makes the match part of a longer name; one followed by a blank,
        // as in "Jan- ", does not.
        const bool joined = (isHyphen(at(start - 1)) && isWordCharacter(at(start - 2)))
            || (isHyphen(at(end)) && isWordCharacter(at(end + 1)));
        if (whole && !joined) {
            out.append({start, end});
            start = text.indexOf(name, end);
        } else {
            start = text.indexOf(name, start + 1);
        }
    }
    return out;
}
}

QString correctName(const QString& text, const QString& wrong, const QString& right)
{
    return correctNames(text, {{wrong, right}});
}

// Finds the spans of all corrections in the same composed text and replaces them in one pass, so
// no replacement is corrected again by another: with "Maier -> Meier" and "Meier -> Mayer", the
// text "Maier" becomes "Meier", not "Mayer".
QString correctNames(const QString& text, const QList<std::pair<QString, QString>>& corrections)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    struct Span {
        qsizetype start;
        qsizetype end;
        qsizetype correction;
    };
    QList<Span> spans;
    QList<QString> answers;
    for (const auto& [wrong, right] : corrections) {
        const QString key = wrong.normalized(QString::NormalizationForm_C);
        const QString answer = right.normalized(QString::NormalizationForm_C);
        answers.append(answer);
        if (key == answer)
            continue;
        // The answer read where it begins a word, whatever follows: "Jan Roths"
        // (a genitive) or "Jan Roth-Peter" already read it.
        QList<std::pair<qsizetype, qsizetype>> answered;
        if (!answer.isEmpty()) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, composed);
            for (qsizetype start = composed.indexOf(answer); start >= 0; start = composed.indexOf(answer, start + 1)) {
                finder.setPosition(start);
                if (finder.isAtBoundary())
                    answered.append({start, start + answer.size()});
            }
        }
        for (const auto& [start, end] : nameSpans(composed, key)) {
            // A wrong name lying inside an answer that is already there stays as it is. With "Jan
            // -> Jan Roth", the "Jan" of "Jan Roth called" would otherwise turn the text into "Jan
            // Roth Roth called".
            const bool readsAnswer = std::any_of(answered.begin(), answered.end(),
                [start = start, end = end](const auto& span) { return span.first <= start && end <= span.second; });
            if (!readsAnswer)
                spans.append({start, end, answers.size() - 1});
        }
    }
    // From the text's start; where two begin at one place the longer wrong
    // name is meant, and among equals the earlier correction.
    std::stable_sort(spans.begin(), spans.end(),
        [](const Span& a, const Span& b) { return a.start != b.start ? a.start < b.start : a.end > b.end; });
    QString out;
    qsizetype from = 0;
    bool replaced = false;
    for (const Span& span : spans) {
        // Spans come sorted by start, so one that begins before `from` overlaps a replacement
        // already made and is dropped.
        if (span.start < from)
            continue;
        out += QStringView(composed).mid(from, span.start - from);
        out += answers.at(span.correction);
        from = span.end;
        replaced = true;
    }
    // With nothing replaced, the text is returned as given and not in its composed form.
    // `umgeschriebeneNamen` relies on this when it compares input and result to see whether a name
    // changed.
    if (!replaced)
        return text;
    out += QStringView(composed).mid(from);
    return out;
}

// Counts runs of bytes other than the blank. In UTF-8 no multi-byte character contains that byte,
// so nothing has to be decoded. Tabs and line breaks do not part words: two words with only a line
// break between them count as one.
qint64 spaceSeparatedWordCount(QByteArrayView utf8)
{
    qint64 words = 0;
    bool inWord = false;
    for (const char c : utf8) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

bool caseInsensitiveContains(const QString& haystack, const QString& needle)
{
    if (needle.isEmpty())
        return true;
    // Plain text and a plain needle need no normal forms: the common case of a
    // search over long transcripts.
    if (isAscii(needle) && isAscii(haystack))
        return haystack.contains(needle, Qt::CaseInsensitive);
    const QString key = caseKey(needle);
    const QString text = caseKey(haystack);
    // A match must not end inside a character: "e" is not found in "é" written
    // as "e" and a combining accent.
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const qsizetype end = at + key.size();
        if (end >= text.size() || QChar::combiningClass(text.at(end).unicode()) == 0)
            return true;
    }
    return false;
}

namespace {
bool isNewline(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isHorizontalSpace(char32_t c)
{
    return c == 0x09 || QChar::category(c) == QChar::Separator_Space;
}

// Looks at single QChars, which is enough because the characters trimmed by the callers below all
// lie within U+FFFF; half of a surrogate pair matches none of them. A text made only of such
// characters becomes empty.
template <typename Pred>
QString trimWith(const QString& s, Pred pred)
{
    qsizetype start = 0, end = s.size();
    while (start < end && pred(s.at(start).unicode()))
        ++start;
    while (end > start && pred(s.at(end - 1).unicode()))
        --end;
    return s.mid(start, end - start);
}
}

QString trimWhitespaceAndNewlines(const QString& s)
{
    return trimWith(s, [](char32_t c) { return isHorizontalSpace(c) || isNewline(c); });
}

QString trimSpacesAndTabs(const QString& s)
{
    return trimWith(s, [](char32_t c) { return c == 0x20 || c == 0x09; });
}

// Stops at a line break, so blanks on its inner side stay: of a blank, a line break, a blank and
// "a", only the first blank is removed.
QString trimWhitespace(const QString& s)
{
    return trimWith(s, [](char32_t c) { return isHorizontalSpace(c); });
}

// QUuid writes its hex digits in lower case; the change to upper case matters wherever ids are
// compared as text.
QString uuidString(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

}
