#include "services/speakers/SpeakerAssignmentResolver.h"

#include <gtest/gtest.h>

namespace {

// Candidates are given as (person number, name); equal numbers are the same
// person listed twice. Expected results name the person number per label.
struct Case {
    const char* what;
    QStringList labels;
    QHash<QString, QString> labelToName;
    QVector<QPair<int, QString>> candidates;
    QHash<QString, int> expected;
};

QUuid personId(int n)
{
    return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

const QString kDecomposedMueller = QStringLiteral("Mu\u0308ller");

}

TEST(SpeakerAssignmentResolverTest, ResolvesLabelsByEqualityBeforeContainment)
{
    const Case cases[] = {
        {"no detected labels", {}, {{"A", "Anna"}}, {{1, "Anna"}}, {}},
        {"no candidates", {"A"}, {{"A", "Anna"}}, {}, {}},
        {"label without a name never resolves", {"A", "B"}, {{"B", "Bob"}}, {{1, "Anna"}, {2, "Bob"}}, {{"B", 2}}},
        {"case and accents ignored", {"A"}, {{"A", "Anna Müller"}}, {{1, "anna muller"}}, {{"A", 1}}},
        {"decomposed umlaut equals precomposed", {"A"}, {{"A", "Anna " + kDecomposedMueller}}, {{1, "Anna Müller"}}, {{"A", 1}}},
        {"ß equals ss", {"A"}, {{"A", "Jens Strauß"}}, {{1, "JENS STRAUSS"}}, {{"A", 1}}},
        {"trimmed before comparing", {"A"}, {{"A", "  Anna \n"}}, {{1, "Anna"}}, {{"A", 1}}},
        {"inner blanks stay", {"A"}, {{"A", "Anna  Lena"}}, {{1, "Anna Lena"}}, {}},
        {"candidate contains label name", {"A"}, {{"A", "Anna"}}, {{1, "Anna Schmidt"}}, {{"A", 1}}},
        {"label name contains candidate", {"A"}, {{"A", "Anna Schmidt"}}, {{1, "Anna"}}, {{"A", 1}}},
        {"a later exact match beats an earlier containment",
         {"A", "B"}, {{"A", "Anna"}, {"B", "Anna Schmidt"}}, {{1, "Anna Schmidt"}, {2, "Anna Berger"}},
         {{"A", 2}, {"B", 1}}},
        {"one person for one label only", {"A", "B"}, {{"A", "Tom"}, {"B", "Tom"}}, {{1, "Tom"}}, {{"A", 1}}},
        {"namesakes go in list order", {"A", "B"}, {{"A", "Tom"}, {"B", "Tom"}}, {{1, "Tom"}, {2, "Tom"}},
         {{"A", 1}, {"B", 2}}},
        {"the same person listed twice counts once", {"A", "B"}, {{"A", "Tom"}, {"B", "Tom"}}, {{1, "Tom"}, {1, "Tom"}},
         {{"A", 1}}},
        {"first qualifying candidate wins", {"A"}, {{"A", "Anna"}}, {{1, "Anna Berger"}, {2, "Anna Schmidt"}}, {{"A", 1}}},
        {"label order decides", {"B", "A"}, {{"A", "Anna"}, {"B", "Anna"}}, {{1, "Anna"}}, {{"B", 1}}},
        {"blank name equals blank name", {"A"}, {{"A", "  "}}, {{1, ""}}, {{"A", 1}}},
        {"blank name never matches by containment", {"A"}, {{"A", " "}}, {{1, "Anna"}}, {}},
        {"blank candidate never matches by containment", {"A"}, {{"A", "Anna"}}, {{1, " "}}, {}},
        {"punctuation stays", {"A"}, {{"A", "Dr. Anna"}}, {{1, "Dr Anna"}}, {}},
    };
    for (const Case& c : cases) {
        QVector<SpeakerAssignmentResolver::Candidate> candidates;
        for (const auto& [n, name] : c.candidates)
            candidates.append({personId(n), name});
        QHash<QString, QUuid> expected;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it)
            expected.insert(it.key(), personId(it.value()));
        EXPECT_EQ(SpeakerAssignmentResolver::resolve(c.labels, c.labelToName, candidates), expected) << c.what;
    }
}
