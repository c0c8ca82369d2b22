/*
 * Decides from two scores whether two speaker labels keep their names or exchange them. One score
 * must be at least three times the other for a verdict, otherwise nothing changes. The ratio
 * serves the log lines, while the verdict compares the scores themselves.
 */
#include "services/SpeakerPreAssignment.h"

#include "services/AppLogger.h"
#include "services/TextRules.h"

#include <QLocale>

#include <algorithm>

namespace SpeakerPreAssignment {

static constexpr auto kLogSource = "Halvora/SpeakerPreAssignment";

double swapRatio(int agreement, int swapScore)
{
    const int high = std::max(agreement, swapScore);
    if (high == 0)
        return 0.0;
    // The divisor is at least 1, so a zero on one side cannot divide by zero: 6 against 0 gives
    // 6.0, and 5 against 2 gives 2.5.
    return double(high) / double(std::max(std::min(agreement, swapScore), 1));
}

QString formatRatio(double ratio)
{
    QString text = QString::number(ratio, 'g', QLocale::FloatingPointShortest);
    const bool plainInteger = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isDigit() || c == QLatin1Char('-');
    });
    // Whole numbers get a decimal place, so 3 reads "3.0"; 2.5 or a text with an exponent stays as
    // it is.
    if (plainInteger)
        text += QStringLiteral(".0");
    return text;
}

SwapVerdict judgeScores(int agreement, int swapScore,
                        const QString& label0, const QString& name0,
                        const QString& label1, const QString& name1)
{
    const double a = agreement;
    const double b = swapScore;
    const QString ratio = formatRatio(swapRatio(agreement, swapScore));

    QString expectedForLabel0;
    // The test for at least 1 keeps 0 against 0 undecided, since 0 >= 3 * 0 would hold. 3 against
    // 1 is enough for name0, 1 against 3 for name1, and 5 against 2 is neither.
    if (agreement >= 1 && a >= 3.0 * b) {
        expectedForLabel0 = name0;
    } else if (swapScore >= 1 && b >= 3.0 * a) {
        expectedForLabel0 = name1;
    } else {
        AppLogger::shared().info(QStringLiteral("speaker-crosscheck: unklar (ratio %1) — keine Aenderung").arg(ratio),
                                 kLogSource);
        return SwapVerdict::Undecided;
    }

    // Two people with canonically equal names score alike on both sides and
    // never get here with a swap verdict; comparing names still keeps a swap
    // from "exchanging" two identical names.
    if (TextRules::canonicallyEqual(expectedForLabel0, name0)) {
        AppLogger::shared().info(QStringLiteral("speaker-crosscheck: agree (ratio %1) — Auto-Confirm bleibt").arg(ratio),
                                 kLogSource);
        return SwapVerdict::Agree;
    }
    AppLogger::shared().info(QStringLiteral("speaker-crosscheck: OVERRIDE swap (ratio %1) — %2->%3, %4->%5")
                                 .arg(ratio, label0, name1, label1, name0),
                             kLogSource);
    return SwapVerdict::Swap;
}
}
