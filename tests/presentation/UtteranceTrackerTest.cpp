/*
 * Checks how a playback position is turned into a line of the transcript, and how that line is
 * announced. The tracker keeps no state between calls: the caller passes in the scan from the
 * previous result, so steps must be fed in order. The highlight state then signals only when its
 * index differs from the last one.
 */
#include "presentation/PlaybackHighlightState.h"
#include "presentation/UtteranceTracker.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Three utterances with a pause between the second and the third.
const QList<Utterance> kList{
    {QStringLiteral("A"), QStringLiteral("eins"), 2.0, 5.0},
    {QStringLiteral("B"), QStringLiteral("zwei"), 5.0, 8.0},
    {QStringLiteral("A"), QStringLiteral("drei"), 10.0, 12.0},
};
}

TEST(UtteranceTrackerTest, FollowsThePositionForwardsAndBackwards)
{
    // The current line outlasts its end and holds through a pause, while the highlight covers only
    // start <= time < end. At 9.0 the second line (5.0 to 8.0) is over and the third starts at
    // 10.0, so current is 1 and nothing is highlighted.
    struct Case {
        const char* what;
        double time;
        std::optional<int> current;
        std::optional<int> highlighted;
        int scanAfter;
    };
    // One playback, in order: each step continues from the scan the previous left.
    const Case cases[] = {
        {"before the first start", 0.0, 0, std::nullopt, 0},
        {"exactly at the first start", 2.0, 0, 0, 0},
        {"inside the first", 4.9, 0, 0, 0},
        {"at the next start (start <= position)", 5.0, 1, 1, 1},
        {"exactly at an end", 8.0, 1, std::nullopt, 1},
        {"in the pause after the second", 9.0, 1, std::nullopt, 1},
        {"inside the last", 11.0, 2, 2, 2},
        {"after the last end", 30.0, 2, std::nullopt, 2},
        {"backwards into the first", 3.0, 0, 0, 0},
        {"forward again, skipping one", 10.5, 2, 2, 2},
        {"backwards before everything", 1.0, 0, std::nullopt, 0},
    };
    UtteranceTracker::Scan scan;
    for (const Case& c : cases) {
        const auto p = UtteranceTracker::track(kList, c.time, scan);
        EXPECT_EQ(p.current, c.current) << c.what;
        EXPECT_EQ(p.highlighted, c.highlighted) << c.what;
        EXPECT_EQ(p.scan.lastScanIndex, c.scanAfter) << c.what;
        EXPECT_EQ(p.scan.lastSearchTime, c.time) << c.what;
        // Handing the scan on is what makes the backward steps meaningful: 3.0 is searched from
        // index 2, left there by 30.0.
        scan = p.scan;
    }
}

TEST(UtteranceTrackerTest, EmptyListHasNoCurrentUtteranceAtAnyPosition)
{
    for (double t : {0.0, 5.0, 1e6}) {
        // The scan points at index 3 of a list without entries; it must not be used for a lookup,
        // yet the search time is still recorded.
        const auto p = UtteranceTracker::track({}, t, {3, 100.0});
        EXPECT_EQ(p.current, std::nullopt);
        EXPECT_EQ(p.highlighted, std::nullopt);
        EXPECT_EQ(p.scan.lastSearchTime, t);
    }
}

TEST(UtteranceTrackerTest, AScanIndexBeyondAShorterListIsClamped)
{
    // A list replaced by a shorter one while the scan pointed further on.
    const auto p = UtteranceTracker::track(kList, 11.0, {7, 5.0});
    // Index 7 is past the last index, 2; the position 11.0 lies within 10.0 to 12.0, so the last
    // line is found.
    EXPECT_EQ(p.current, 2);
    EXPECT_EQ(p.highlighted, 2);
}

TEST(UtteranceTrackerTest, HighlightStateNotifiesOnlyRealChanges)
{
    PlaybackHighlightState state;
    QSignalSpy spy(&state, &PlaybackHighlightState::highlightedUtteranceIndexChanged);
    state.update(std::nullopt);
    state.update(2);
    state.update(2);
    state.update(std::nullopt);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the old and the new index, with -1 for none. Of four updates, the first
    // and the third repeat the current value and stay silent.
    EXPECT_EQ(spy.at(0), (QList<QVariant>{-1, 2}));
    EXPECT_EQ(spy.at(1), (QList<QVariant>{2, -1}));
}
