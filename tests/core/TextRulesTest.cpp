/*
 * Pins down how names and other text are compared, counted, trimmed and corrected, using literal
 * inputs and the results expected for them. The larger tests walk a local table of rows, so a new
 * case is usually one more row. Composed and decomposed spellings appear side by side because they
 * look alike on screen yet differ in code units. The tests share one constant and no changing
 * state of their own.
 */
#include "core/TextRules.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace TextRules;

namespace {
// Two UTF-16 units but one visible letter, which is what sets unit counts and grapheme counts
// apart below.
const QString kDecomposedAe = QStringLiteral("a\u0308"); // a + combining diaeresis
}

TEST(TextRulesTest, CanonicalEquivalenceAndFolding)
{
    // A composed ü equals u plus U+0308, but case still counts here; ignoring case is left to
    // foldedEqual.
    EXPECT_TRUE(canonicallyEqual(QStringLiteral("Jürgen"), QStringLiteral("Ju\u0308rgen")));
    EXPECT_FALSE(canonicallyEqual(QStringLiteral("Jürgen"), QStringLiteral("jürgen")));

    struct Case { QString a, b; bool equal; };
    // Folding can change the length: "Straße" has 6 letters and "STRASSE" 7, so comparing position
    // by position would not match them.
    const Case cases[] = {
        {QStringLiteral("Müller"), QStringLiteral("muller"), true},
        {QStringLiteral("Straße"), QStringLiteral("STRASSE"), true},
        {QStringLiteral("Jäger"), QStringLiteral("J") + kDecomposedAe + QStringLiteral("ger"), true},
        {QStringLiteral("Éva"), QStringLiteral("eva"), true},
        {QStringLiteral("Anna"), QStringLiteral("Anne"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldedEqual(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_TRUE(foldedContains(QStringLiteral("Herr Björn Groß"), QStringLiteral("gross")));
    // Only the marks go: case stays, and ß is a letter of its own, so "Groß" comes back unchanged.
    EXPECT_EQ(stripDiacritics(QStringLiteral("J") + kDecomposedAe + QStringLiteral("ger Groß Éva")), QStringLiteral("Jager Groß Eva"));
}

TEST(TextRulesTest, OrdersAndCounts)
{
    // Scalar order puts U+1F600 after U+FF5E; UTF-16 order would not.
    EXPECT_LT(scalarCompare(QStringLiteral("\uFF5E"), QString::fromUcs4(U"\U0001F600")), 0);
    // "B" is U+0042 and "a" is U+0061, so capitals sort before small letters, unlike in a
    // dictionary.
    EXPECT_LT(scalarCompare(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_EQ(scalarCompare(QStringLiteral("ab"), QStringLiteral("ab")), 0);
    EXPECT_LT(scalarCompare(QStringLiteral("ab"), QStringLiteral("abc")), 0);

    // Digit runs compare by value: 2 comes before 10, although the character "2" sorts after "1".
    EXPECT_LT(localizedStandardCompare(QStringLiteral("Datei 2"), QStringLiteral("datei 10")), 0);
    // Zero means equal in sort order, not identical text; names differing only in case tie.
    EXPECT_EQ(localizedStandardCompare(QStringLiteral("anna"), QStringLiteral("Anna")), 0);

    EXPECT_EQ(graphemeCount(QString()), 0);
    // Six UTF-16 units, five graphemes: the diaeresis counts with its "a".
    EXPECT_EQ(graphemeCount(QStringLiteral("J") + kDecomposedAe + QStringLiteral("ger")), 5);
    // Thumbs-up plus a skin tone modifier: two scalars, four UTF-16 units, one grapheme.
    EXPECT_EQ(graphemeCount(QString::fromUcs4(U"\U0001F44D\U0001F3FD")), 1);
    // Two graphemes are three units here; cutting after two units would lose the diaeresis.
    EXPECT_EQ(graphemePrefix(QStringLiteral("J") + kDecomposedAe + QStringLiteral("ger"), 2), QStringLiteral("J") + kDecomposedAe);
    EXPECT_EQ(graphemeSuffix(QStringLiteral("abc"), 2), QStringLiteral("bc"));
    EXPECT_EQ(graphemePrefix(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    EXPECT_EQ(fullUppercase(QStringLiteral("Straße")), QStringLiteral("STRASSE"));
}

TEST(TextRulesTest, TheThreeTrimRules)
{
    struct Case { QString in, allWhite, spacesTabs, keepNewlines; };
    // In the first row the final newline stops the last two rules, so the space before it stays as
    // well. In the second, U+00A0 and U+2003 count as whitespace but are neither space nor tab, so
    // trimSpacesAndTabs removes just the leading tab. QString() equals any empty string, so the
    // last row does not tell null from empty.
    const Case cases[] = {
        {QStringLiteral("  Anna \n"), QStringLiteral("Anna"), QStringLiteral("Anna \n"), QStringLiteral("Anna \n")},
        {QStringLiteral("\t\u00A0Bob\u2003"), QStringLiteral("Bob"), QStringLiteral("\u00A0Bob\u2003"), QStringLiteral("Bob")},
        {QStringLiteral("\nx\n"), QStringLiteral("x"), QStringLiteral("\nx\n"), QStringLiteral("\nx\n")},
        {QStringLiteral("   "), QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimWhitespaceAndNewlines(c.in), c.allWhite);
        EXPECT_EQ(trimSpacesAndTabs(c.in), c.spacesTabs);
        EXPECT_EQ(trimWhitespace(c.in), c.keepNewlines);
    }
    // QUuid::toString() would give small letters in braces by default; this form has capitals and
    // no braces.
    EXPECT_EQ(uuidString(QUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"))),
              QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST(TextRulesTest, WholeWordsStopAtUnicodeWordBoundaries)
{
    struct Case { QString text, word, replaced; };
    // The replacement is "Jens" in every row, so a row whose text and result agree expects no
    // match.
    const Case cases[] = {
        {QStringLiteral("Jan, Januar, Jana und Janssen."), QStringLiteral("Jan"), QStringLiteral("Jens, Januar, Jana und Janssen.")},
        {QStringLiteral("Jan-Peter und Jan."), QStringLiteral("Jan"), QStringLiteral("Jan-Peter und Jens.")},
        // Umlauts, ß, a combining mark and digits belong to the word.
        {QStringLiteral("Janüs Janß Jan\u0308 Jan2"), QStringLiteral("Jan"), QStringLiteral("Janüs Janß Jan\u0308 Jan2")},
        {QStringLiteral("Herr Müller und Müllerin"), QStringLiteral("Müller"), QStringLiteral("Herr Jens und Müllerin")},
        // Written decomposed, found composed; the case counts.
        {QStringLiteral("Herr Mu\u0308ller, jan"), QStringLiteral("Müller"), QStringLiteral("Herr Jens, jan")},
        {QStringLiteral("Hans Peter kommt"), QStringLiteral("Hans Peter"), QStringLiteral("Jens kommt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(correctName(c.text, c.word, QStringLiteral("Jens")), c.replaced) << c.text.toStdString();
    // A hyphen ends a word here, whereas correctName leaves "Jan-Peter" whole: finding a word does
    // not mean it would be corrected.
    EXPECT_TRUE(containsWholeWord(QStringLiteral("Jan-Peter"), QStringLiteral("Jan")));
    EXPECT_FALSE(containsWholeWord(QStringLiteral("Januar Jana"), QStringLiteral("Jan")));
}

// A correction never feeds on what it writes or on what already reads the
// answer, leaves double names whole, and two corrections give one text
// whichever comes first.
TEST(TextRulesTest, ACorrectionLeavesTheAnswerAndDoubleNamesAlone)
{
    struct Case { const char *text, *wrong, *right, *corrected; };
    // In the first row the leading "Jan" already begins "Jan Roth" and stays; replacing it blindly
    // would give "Jan Roth Roth". The fourth row is the mirror case, where the wrong word ends the
    // answer. In "Müller- und Meier" the hyphen joins no second name, so that "Müller" is
    // corrected, while "Lüdenscheidt-Müller" is not.
    const Case cases[] = {
        {"Jan Roth und Jan kommen.", "Jan", "Jan Roth", "Jan Roth und Jan Roth kommen."},
        {"Jan-Peter und Jan Roths Bericht", "Jan", "Jan Roth", "Jan-Peter und Jan Roths Bericht"},
        {"Jan-Peter und Jan.", "Jan", "Jan-Peter", "Jan-Peter und Jan-Peter."},
        {"Roth sagt, Jan Roth meint", "Roth", "Jan Roth", "Jan Roth sagt, Jan Roth meint"},
        {"Zoë Müller-Lüdenscheidt und Frau Müller", "Müller", "Möller", "Zoë Müller-Lüdenscheidt und Frau Möller"},
        {"Lüdenscheidt-Müller, Müller- und Meier", "Müller", "Möller", "Lüdenscheidt-Müller, Möller- und Meier"},
        // A possessive keeps its apostrophe and "s"; "Jans" is another word.
        {"Jan's Plan, Jan’s Idee, Jans Auto, Jan'sche", "Jan", "Jan Roth", "Jan Roth's Plan, Jan Roth’s Idee, Jans Auto, Jan'sche"},
    };
    for (const Case& c : cases) {
        const QString once = correctName(QString::fromUtf8(c.text), QString::fromUtf8(c.wrong), QString::fromUtf8(c.right));
        EXPECT_EQ(once, QString::fromUtf8(c.corrected)) << c.text;
        // A second run must change nothing, even where the right name contains the wrong one.
        EXPECT_EQ(correctName(once, QString::fromUtf8(c.wrong), QString::fromUtf8(c.right)), once) << c.text;
    }

    struct Pair { const char *text, *wrongA, *rightA, *wrongB, *rightB; };
    // First pair, A then B: "Jan sagt" becomes "Jan Roth sagt", then the lone "Roth" before
    // "meint" becomes "Jan Roth". B must skip the "Roth" that A has just written, or the two
    // orders would differ.
    const Pair pairs[] = {
        {"Jan sagt, Roth meint, Jan Roth nickt", "Jan", "Jan Roth", "Roth", "Jan Roth"},
        {"Meier und Maier", "Meier", "Mayer", "Maier", "Mayer"},
    };
    for (const Pair& p : pairs) {
        const QString text = QString::fromUtf8(p.text);
        const auto a = [&](const QString& t) { return correctName(t, QString::fromUtf8(p.wrongA), QString::fromUtf8(p.rightA)); };
        const auto b = [&](const QString& t) { return correctName(t, QString::fromUtf8(p.wrongB), QString::fromUtf8(p.rightB)); };
        EXPECT_EQ(a(b(text)), b(a(text))) << p.text;
    }
}

// Two written names are one person's when they differ only in spaces, case,
// an umlaut's spelling with "e", ß as "ss", or the order "Last, First".
TEST(TextRulesTest, PersonNameKeysAndReadingOrder)
{
    struct Case { QString a, b; bool same; };
    // Ş matches a plain "s" but Ü matches "ue", so umlauts cannot be treated like other marks:
    // "Jurgen" and "Jürgen" need different keys. Word order is turned only at a comma, hence the
    // last row.
    const Case cases[] = {
        {QStringLiteral("Jürgen  Weiß"), QStringLiteral("Jürgen Weiß"), true},
        {QStringLiteral("Juergen Weiss"), QStringLiteral("Jürgen Weiß"), true},
        {QStringLiteral("Ju\u0308rgen WEISS"), QStringLiteral("jürgen weiß"), true},
        {QStringLiteral("Weiß, Jürgen"), QStringLiteral("Jürgen Weiß"), true},
        {QStringLiteral("ÖZTÜRK, AYŞE"), QStringLiteral("Ayse Oeztuerk"), true},
        {QStringLiteral("Jürgen Weißmann"), QStringLiteral("Jürgen Weiß"), false},
        {QStringLiteral("Jurgen Weiß"), QStringLiteral("Jürgen Weiß"), false}, // "u" is no spelling of "ü"
        {QStringLiteral("Weiß Jürgen"), QStringLiteral("Jürgen Weiß"), false},
    };
    // Only whether two keys agree is checked, so the key's own spelling may change freely.
    for (const Case& c : cases)
        EXPECT_EQ(personNameKey(c.a) == personNameKey(c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();

    EXPECT_EQ(readingOrderName(QStringLiteral("Müller-Lüdenscheidt, Zoë")), QStringLiteral("Zoë Müller-Lüdenscheidt"));
    EXPECT_EQ(readingOrderName(QStringLiteral(" Roth ,  Tom ")), QStringLiteral("Tom Roth"));
    // The name is turned only with exactly one comma and text on both sides; otherwise the input
    // comes back as written, comma included.
    for (const QString& kept : {QStringLiteral("Roth,"), QStringLiteral(", Tom"), QStringLiteral("Roth, Tom, Dr."), QStringLiteral("Tom Roth")})
        EXPECT_EQ(readingOrderName(kept), kept) << kept.toStdString();
}
