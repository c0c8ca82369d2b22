/*
 * Pins down the arithmetic behind the level display: the colour band of a sample, the size of its
 * bar, and the fixed-length history that samples scroll through. Bands, sizes and samples are
 * static functions of their arguments, while the history is an object that starts full of zeros.
 * NaN input is treated as silence throughout.
 */
#include "presentation/LevelHistory.h"

#include <gtest/gtest.h>

#include <limits>

using Band = LevelHistory::Band;

TEST(LevelHistoryTest, BandsAreStrictlyAboveTheirLowerEdge)
{
    // A value on an edge belongs to the lower band. 0.8f and 0.1f are slightly larger than the
    // decimals 0.8 and 0.1 as doubles, so the comparison must be made in float or both would move
    // up a band.
    const struct {
        float sample;
        Band band;
    } cases[] = {
        {0.85f, Band::clipping}, {0.8f, Band::loud}, {0.51f, Band::loud}, {0.5f, Band::normal},
        {0.11f, Band::normal}, {0.1f, Band::quiet}, {0.0f, Band::quiet},
        {std::numeric_limits<float>::quiet_NaN(), Band::quiet},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelHistory::band(c.sample), c.band) << c.sample;
    EXPECT_DOUBLE_EQ(LevelHistory::modeOpacity(WaveformMode::recording), 1.0);
    EXPECT_DOUBLE_EQ(LevelHistory::modeOpacity(WaveformMode::preview), 0.45);
    EXPECT_DOUBLE_EQ(LevelHistory::modeOpacity(WaveformMode::idle), 0.15);
}

TEST(LevelHistoryTest, BarGeometry)
{
    // 60 bars have 59 gaps of 2 between them: (358 - 118) / 60 = 4. At 100 the gaps alone would
    // not fit, so the minimum applies.
    EXPECT_DOUBLE_EQ(LevelHistory::barWidth(358, 60), 4.0);
    EXPECT_DOUBLE_EQ(LevelHistory::barWidth(238, 60), 2.0);
    EXPECT_DOUBLE_EQ(LevelHistory::barWidth(100, 60), 2.0) << "never thinner than 2";
    EXPECT_DOUBLE_EQ(LevelHistory::barWidth(10, 1), 10.0);
    EXPECT_DOUBLE_EQ(LevelHistory::barHeight(48, 1.0f), 48.0);
    EXPECT_DOUBLE_EQ(LevelHistory::barHeight(48, 0.5f), 24.0);
    EXPECT_DOUBLE_EQ(LevelHistory::barHeight(48, 0.0f), 2.0) << "silence is a dot";
    EXPECT_DOUBLE_EQ(LevelHistory::barHeight(48, std::numeric_limits<float>::quiet_NaN()), 2.0);
}

TEST(LevelHistoryTest, SamplesScrollFromTheRightAndStayInRange)
{
    // Jitter is added before clamping to 0..1: 1.2 - 0.05 is still above 1 and gives 1.0, where
    // clamping first would give 0.95.
    const struct {
        float level, jitter, sample;
    } cases[] = {
        {1.2f, -0.05f, 1.0f}, {1.2f, 0.05f, 1.0f}, {0.02f, -0.05f, 0.0f}, {0.0f, 0.05f, 0.05f},
        {0.5f, 0.01f, 0.51f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(LevelHistory::sample(c.level, c.jitter), c.sample) << c.level << " " << c.jitter;

    LevelHistory h(60);
    ASSERT_EQ(h.samples().size(), 60);
    h.push(0.4f, 0.0f);
    h.push(0.7f, 0.0f);
    EXPECT_EQ(h.samples().size(), 60) << "one leaves for each that enters";
    EXPECT_FLOAT_EQ(h.samples().at(58), 0.4f);
    EXPECT_FLOAT_EQ(h.samples().at(59), 0.7f);
    h.reset();
    EXPECT_EQ(h.samples(), QList<float>(60, 0.0f));

    LevelHistory none(0);
    EXPECT_EQ(none.capacity(), 1) << "a history always has a bar to drop";
    none.push(0.3f, 0.0f);
    EXPECT_EQ(none.samples(), QList<float>({0.3f}));
}
