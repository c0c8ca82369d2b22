/*
 * Checks how detected speaker labels are matched to known people by name. Each case lists labels,
 * the names given for them and the candidates; the loop turns person numbers into ids, calls the
 * resolver and compares the whole result, so a label resolved by mistake fails as well as a
 * missing one. A label resolves when its complete name, trimmed and without regard to case or
 * accents, belongs to exactly one person who is not yet taken by an earlier label.
 */
#include "services/speakers/SpeakerAssignmentResolver.h"

#include <gtest/gtest.h>

namespace {

// Candidates are given as (person number, name); equal numbers are the same
// person listed twice. Expected results name the person number per label.
struct Case {
    const char* what;
    QStringList labels;
    QHash<QString, QString> labelToName;
    // A list rather than a hash, so that a case can hold the same person twice or two people of
    // one name.
    QVector<QPair<int, QString>> candidates;
    QHash<QString, int> expected;
};

// Pads the number with zeros to the twelve digits of the last UUID group, so equal numbers give
// equal ids and 2 ends in 000000000002.
QUuid personId(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

const QString kDecomposedMueller = QStringLiteral("Mu\u0308ller");

}

TEST(SpeakerAssignmentResolverTest, ResolvesALabelOnlyToTheOnePersonOfItsWholeName)
{
    // Where two labels carry the name of one person, the first in the label list wins: {"B", "A"}
    // gives B the person although A sorts first. Two different ids under one name leave the label
    // unresolved, but the same id listed twice is still one person.
    const Case cases[] = {
        {"no detected labels", {}, {{"A", "Anna"}}, {{1, "Anna"}}, {}},
        {"no candidates", {"A"}, {{"A", "Anna"}}, {}, {}},
        {"label without a name never resolves", {"A", "B"}, {{"B", "Bob"}}, {{1, "Anna"}, {2, "Bob"}}, {{"B", 2}}},
        {"case and accents ignored", {"A"}, {{"A", "Anna Müller"}}, {{1, "anna muller"}}, {{"A", 1}}},
        {"decomposed umlaut equals precomposed", {"A"}, {{"A", "Anna " + kDecomposedMueller}}, {{1, "Anna Müller"}}, {{"A", 1}}},
        {"ß equals ss", {"A"}, {{"A", "Jens Strauß"}}, {{1, "JENS STRAUSS"}}, {{"A", 1}}},
        {"trimmed before comparing", {"A"}, {{"A", "  Anna \n"}}, {{1, "Anna"}}, {{"A", 1}}},
        {"inner blanks stay", {"A"}, {{"A", "Anna  Lena"}}, {{1, "Anna Lena"}}, {}},
        {"a part of a name is no one", {"A"}, {{"A", "Anna"}}, {{1, "Anna Schmidt"}}, {}},
        {"a name holding a candidate's is no one", {"A", "B"}, {{"A", "Jan Roth"}, {"B", "Anna"}}, {{1, "Jan"}, {2, "Anna"}},
         {{"B", 2}}},
        {"one person for one label only", {"A", "B"}, {{"A", "Tom"}, {"B", "Tom"}}, {{1, "Tom"}}, {{"A", 1}}},
        {"two people of one name are not guessed between", {"A", "B"}, {{"A", "Anna Berg"}, {"B", "Jan Roth"}},
         {{1, "Anna Berg"}, {2, "Anna Berg"}, {3, "Jan Roth"}}, {{"B", 3}}},
        {"the same person listed twice counts once", {"A", "B"}, {{"A", "Tom"}, {"B", "Tom"}}, {{1, "Tom"}, {1, "Tom"}},
         {{"A", 1}}},
        {"label order decides", {"B", "A"}, {{"A", "Anna"}, {"B", "Anna"}}, {{1, "Anna"}}, {{"B", 1}}},
        {"blank name equals blank name", {"A"}, {{"A", "  "}}, {{1, ""}}, {{"A", 1}}},
        {"a blank name is no one else", {"A"}, {{"A", " "}}, {{1, "Anna"}}, {}},
        {"punctuation stays", {"A"}, {{"A", "Dr. Anna"}}, {{1, "Dr Anna"}}, {}},
    };
    for (const Case& c : cases) {
        QVector<SpeakerAssignmentResolver::Candidate> candidates;
        for (const auto& [n, name] : c.candidates)
            candidates.append({personId(n), name});
        // Labels expected to stay unresolved have no entry here, not a null id.
        QHash<QString, QUuid> expected;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            expected.insert(it.key(), personId(it.value()));
        EXPECT_EQ(SpeakerAssignmentResolver::resolve(c.labels, c.labelToName, candidates), expected) << c.what;
    }
}
