/*
 * Pins down the text rules for finding names in speech, and the count of mentions built on them.
 * Normalizing lowercases text and spells out umlauts; name tokens and spoken words both come out
 * in that form, so they can be compared directly. Tokens are cut at whitespace and keep their
 * punctuation, while words are runs of letters. The count takes tokens, one speaker label and the
 * lines.
 */
#include "services/speakers/AddressingHeuristic.h"

#include <QVector>

#include <gtest/gtest.h>

namespace {
// The letter u followed by a combining diaeresis: it looks like the single character ü but is a
// different string until normalized.
const QString kDecomposedU = QStringLiteral("u\u0308");
const QString kDecomposedUpperA = QStringLiteral("A\u0308");

// countMentions accepts this local type, so speaker and text are the members it may rely on.
struct Line {
    QString speaker;
    QString text;
};
}

TEST(AddressingHeuristicTest, NormalFormsTokensAndWords)
{
    using namespace AddressingHeuristic;
    struct NormalizeCase { QString in, out; };
    // Umlauts become two letters and ß becomes ss, while other accents are just dropped: ü gives
    // ue, é gives e.
    const NormalizeCase normalizeCases[] = {
        {"Müller", "mueller"},
        {"Strauß", "strauss"},
        {"José", "jose"},
        {"ÄRGER", "aerger"},
        {"Jürgen", "juergen"},
        {"J" + kDecomposedU + "rgen", "juergen"},
        {kDecomposedUpperA + "rger", "aerger"},
        {"Françoise Dvořák", "francoise dvorak"},
        {"", ""},
    };
    for (const auto& c : normalizeCases)
        EXPECT_EQ(normalize(c.in), c.out) << c.in.toStdString();

    struct ListCase { QString in; QStringList out; };
    // A token needs three characters, and punctuation counts: "dr." stays, "Li" and "Wu" go.
    const ListCase tokenCases[] = {
        {"Dr. Anna-Lena Müller", {"dr.", "anna-lena", "mueller"}},
        {"Li Wu", {}},
        {"", {}},
        {" \t\n ", {}},
        {"Jo de\nvon Jürgen", {"von", "juergen"}},
        // Two characters, though three UTF-16 units: too short.
        {QString::fromUcs4(U"\U0001D49Cl Bob"), {"bob"}},
        {"Zoë Al", {"zoe"}},
    };
    for (const auto& c : tokenCases)
        EXPECT_EQ(nameTokens(c.in), c.out) << c.in.toStdString();

    const ListCase wordCases[] = {
        {"Danke, Anna-Lena!", {"danke", "anna", "lena"}},
        {"1234 ... 56!?", {}},
        {"", {}},
        {"Grüß dich, J" + kDecomposedU + "rgen's Team", {"gruess", "dich", "juergen", "s", "team"}},
        {"A2B", {"a", "b"}},
    };
    for (const auto& c : wordCases)
        EXPECT_EQ(words(c.in), c.out) << c.in.toStdString();
}

TEST(AddressingHeuristicTest, CountsMentionsOfOneLabel)
{
    using AddressingHeuristic::countMentions;
    const QVector<Line> lines = {
        {"A", "Hallo Anna, schön dich zu sehen. Anna?"},
        {"B", "Hallo Anna"},
        {"a", "Anna"}, // labels compare case-sensitively
        {"A", "Thomas hat das gesagt"},
        {"A", "Annas Idee"},
        {"A", "Ann ist da"},
    };
    struct Case { const char* what; QStringList tokens; QString label; int expected; };
    // Prefixes match in both directions, but the shorter side needs four letters. For label A, the
    // token anna hits "Anna" twice and "Annas" once, which makes 3; "Ann" is too short.
    const Case cases[] = {
        {"every mention counts, only label A", {"anna"}, "A", 3},
        {"a longer word starting with a 4-letter token", {"thom"}, "A", 1},
        {"a token counts the 4-letter words it begins with", {"annabel"}, "A", 2},
        {"a 3-letter word never matches a longer token", {"annika"}, "A", 0},
        {"a 3-letter token matches only the equal word", {"ann"}, "A", 1},
        {"a word counts once however many tokens match", {"anna", "annas"}, "A", 3},
        {"no tokens", {}, "A", 0},
        {"unknown label", {"anna"}, "C", 0},
        {"other label", {"anna"}, "B", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(countMentions(c.tokens, c.label, lines), c.expected) << c.what;
    EXPECT_EQ(countMentions(QStringList{"anna"}, "A", QVector<Line>{}), 0);
}
