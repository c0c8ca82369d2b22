/*
 * Checks how mentions of two people in a transcript confirm, swap or leave open the assignment of
 * their names to speaker labels. Each case runs checkSwap and then compares the verdict and the
 * last log line, so the log has to be read before the next call adds to it. The ratio and its text
 * form are then checked on their own.
 */
#include "services/SpeakerPreAssignment.h"
#include "support/TestEnvironment.h"

#include <QVector>

#include <gtest/gtest.h>

namespace {
struct Line {
    QString speaker;
    QString text;
};

QString lastLogLine()
{
    // A log that ends in a newline would otherwise yield an empty last entry.
    const QStringList lines = TestEnvironment::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}
}

TEST(SpeakerPreAssignmentTest, SwapVerdictFromWhoNamesWhom)
{
    using SpeakerPreAssignment::SwapVerdict;
    // Label A is assigned to Alice, label B to Bob. A = mentions of the other
    // person, B = mentions of the person assigned to the speaker's own label.
    QVector<Line> fillers(30, Line{QStringLiteral("A"), QStringLiteral("Guten Morgen zusammen")});
    QVector<Line> lateMentions = fillers;
    // Thirty fillers push this line to position 31; if it counted, its three own-name mentions
    // would speak for a swap.
    lateMentions.append({QStringLiteral("A"), QStringLiteral("Alice Alice Alice")});

    struct Case {
        const char* what;
        QVector<Line> lines;
        SwapVerdict verdict;
        QString logLine;
    };
    // In the first case A says Bob twice and B says Alice once, so A=3; A's own "Alice" gives B=1,
    // and 3/1 = 3.0 confirms. In the second, 2/1 = 2.0 is not enough.
    const Case cases[] = {
        {"A=3 B=1 stands",
         {{"A", "Hallo Bob, danke Bob."}, {"B", "Gern, Alice."}, {"A", "Ich bin Alice."}},
         SwapVerdict::Agree, "speaker-crosscheck: agree (ratio 3.0) — Auto-Confirm bleibt"},
        {"A=2 B=1 is undecided",
         {{"A", "Bob?"}, {"B", "Ja, Alice."}, {"B", "Hier ist Bob."}},
         SwapVerdict::Undecided, "speaker-crosscheck: unklar (ratio 2.0) — keine Aenderung"},
        {"A=0 B=1 swaps",
         {{"A", "Hier spricht Alice."}},
         SwapVerdict::Swap, "speaker-crosscheck: OVERRIDE swap (ratio 1.0) — A->Bob, B->Alice"},
        {"A=0 B=0 is undecided",
         {{"A", "Guten Morgen"}, {"B", "Morgen"}},
         SwapVerdict::Undecided, "speaker-crosscheck: unklar (ratio 0.0) — keine Aenderung"},
        {"the 31st utterance never counts", lateMentions,
         SwapVerdict::Undecided, "speaker-crosscheck: unklar (ratio 0.0) — keine Aenderung"},
    };
    for (const Case& c : cases) {
        const SwapVerdict verdict = SpeakerPreAssignment::checkSwap(QStringLiteral("A"), QStringLiteral("Alice"),
                                                                    QStringLiteral("B"), QStringLiteral("Bob"), c.lines);
        EXPECT_EQ(verdict, c.verdict) << c.what;
        EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("[INFO] [SpeakerPreAssignment] ") + c.logLine))
            << c.what << ": " << lastLogLine().toStdString();
    }

    struct RatioCase { int a, b; QString text; };
    // A zero count does not break the division: 1 against 0 gives 1.0, and 0 against 0 gives 0.0.
    // Whole results keep one decimal.
    const RatioCase ratios[] = {{5, 2, "2.5"}, {0, 1, "1.0"}, {1, 0, "1.0"}, {10, 3, "3.3333333333333335"}, {0, 0, "0.0"}};
    for (const RatioCase& r : ratios)
        EXPECT_EQ(SpeakerPreAssignment::formatRatio(SpeakerPreAssignment::swapRatio(r.a, r.b)), r.text);
}
