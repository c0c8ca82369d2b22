/*
 * Checks the time estimate for a transcription, the recording of the samples it rests on, and the
 * text forms of billable minutes and packages. Recorder and estimate meet in one settings key: the
 * recorder appends elapsed time divided by audio length, and the estimate multiplies the median of
 * that list by the audio length and adds 25. The key outlives a single case, so the loops remove
 * it before each one. The formatting checks compare plain input and output and need no settings
 * prepared.
 */
#include "platform/UserDefaults.h"
#include "services/pricing/CostEstimator.h"
#include "services/pricing/PricingFormatter.h"
#include "services/pricing/TranscriptionEtaEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
const QString kSamples = QStringLiteral("transcription.throughputSamples");

void storeRaw(const QString& json) { UserDefaults::standard().setString(kSamples, json); }
// An absent key and a stored empty list both come back as an empty vector, so a rejected recording
// compares equal to {}.
QVector<double> stored() { return UserDefaults::standard().doubleList(kSamples).value_or(QVector<double>{}); }
}

TEST(TranscriptionEstimatorsTest, EstimateFromStoredSamples)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* samplesJson; // nullptr: absent
        double audio;
        double expected;
    };
    // Without a usable list the factor is 0.08: 600 * 0.08 + 25 = 73, while 60 would give 29.8 and
    // is raised to the floor of 30. Two samples are averaged to 0.2, hence 3600 * 0.2 + 25 = 745;
    // of three, the middle one by size counts, again 0.2.
    const Case cases[] = {
        {nullptr, 600, 73}, {nullptr, 120, 34.6}, {nullptr, 60, 30}, {nullptr, 0, 30}, {nullptr, nan, 30},
        {"[0.1, 0.3]", 3600, 745}, {"[0.9, 0.1, 0.2]", 3600, 745},
        {"[0.2, \"x\"]", 600, 73},                // one text element: no samples at all
        {"[0, -1, 0.2]", 3600, 745},              // unusable entries ignored
        {"\"not a list\"", 600, 73},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().remove(kSamples);
        if (c.samplesJson)
            storeRaw(QString::fromLatin1(c.samplesJson));
        // Set anew for each case, because the estimate is expected to delete this key, and the
        // expected values leave its 0.5 out.
        UserDefaults::standard().setDouble(QStringLiteral("transcription.throughputFactor"), 0.5);
        EXPECT_NEAR(TranscriptionEtaEstimator::estimatedTotalDuration(c.audio), c.expected, 1e-9)
            << (c.samplesJson ? c.samplesJson : "absent") << " / " << c.audio;
        EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("transcription.throughputFactor")));
    }
}

TEST(TranscriptionEstimatorsTest, RecordingSamples)
{
    struct Case {
        double audio;
        double elapsed;
        QVector<double> expected; // the whole stored list afterwards, starting from empty
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Audio below 10 or elapsed time below 5 records nothing, while the limits themselves pass: 5
    // / 10 = 0.5. A ratio of 1000 / 100 = 10 is capped at 3.
    const Case cases[] = {
        {9.9, 100, {}}, {100, 4.9, {}}, {inf, 100, {}}, {10, 5, {0.5}}, {100, 1000, {3}}, {1000, 5, {0.005}},
    };
    for (const Case& c : cases) {
        UserDefaults::standard().remove(kSamples);
        TranscriptionEtaEstimator::recordThroughput(c.audio, c.elapsed);
        EXPECT_EQ(stored(), c.expected) << c.audio << " / " << c.elapsed;
    }

    // Unusable stored entries vanish with the next recording; a text element empties the list.
    storeRaw(QStringLiteral("[0.2, 0, -3, 0.4]"));
    TranscriptionEtaEstimator::recordThroughput(100, 50);
    EXPECT_EQ(stored(), (QVector<double>{0.2, 0.4, 0.5}));
    storeRaw(QStringLiteral("[0.2, \"x\"]"));
    TranscriptionEtaEstimator::recordThroughput(100, 50);
    EXPECT_EQ(stored(), QVector<double>{0.5});

    // Never more than eight: the oldest go first.
    UserDefaults::standard().remove(kSamples);
    // Records 0.1 to 1.1 in steps of 0.1. The last eight start at 0.4, and their median (0.7 +
    // 0.8) / 2 = 0.75 feeds the estimate below.
    for (int i = 1; i <= 11; ++i) {
        TranscriptionEtaEstimator::recordThroughput(100, i * 10);
        EXPECT_LE(stored().size(), 8);
    }
    EXPECT_EQ(stored(), (QVector<double>{0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1}));
    EXPECT_NEAR(TranscriptionEtaEstimator::estimatedTotalDuration(100), 100 * 0.75 + 25, 1e-9);
}

TEST(TranscriptionEstimatorsTest, BillableMinutesAndPackageLabels)
{
    struct MinuteCase {
        double seconds;
        const char* text;
    };
    // A started minute counts in full and the least is one: 7201 / 60 is just over 120 and gives
    // 121.
    for (const MinuteCase& c : {MinuteCase {0, "1 min"}, {60, "1 min"}, {-30, "1 min"}, {60.5, "2 min"}, {3600, "60 min"},
             {7201, "121 min"}, {std::numeric_limits<double>::quiet_NaN(), "1 min"}})
        EXPECT_EQ(CostEstimator::formatDurationMinutes(c.seconds), QString::fromUtf8(c.text)) << c.seconds;

    struct PackageCase {
        qint64 cents;
        const char* label;
        const char* text;
    };
    // One cent is worth 0.6 minutes, rounded to the nearest: 2 gives 1.2 and so 1, 3 gives 1.8 and
    // so 2. There is no minimum here, so 0 stays 0.
    for (const PackageCase& c : {PackageCase {1000, "10 €", "600 Min · 10 €"}, {5000, "45 €", "3.000 Min · 45 €"},
             {10000, "85 €", "6.000 Min · 85 €"}, {0, "0 €", "0 Min · 0 €"}, {1, "x", "1 Min · x"}, {2, "x", "1 Min · x"},
             {3, "x", "2 Min · x"}, {83, "x", "50 Min · x"}, {84, "x", "50 Min · x"}})
        EXPECT_EQ(PricingFormatter::formatPackage(c.cents, QString::fromUtf8(c.label)), QString::fromUtf8(c.text)) << c.cents;
}
