/*
 * Tests the search behind the find bar without the tab around it. setQuery() only starts a
 * debounce; once 180 ms have passed on the manual clock, the controller collects the positions of
 * matching utterances, makes the first one current, publishes it in the shared
 * TranscriptSearchState and asks for a scroll. nextMatch() and previousMatch() then step through
 * that list, and reset() drops query, matches and any pending search.
 */
#include "presentation/TranscriptSearchController.h"
#include "presentation/TranscriptSearchState.h"
#include "support/ManualClock.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
class TranscriptSearchControllerTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope{clock};
    // Declared before the controller, which is given a pointer to it, and so destroyed after it.
    TranscriptSearchState state;
    TranscriptSearchController controller;

    void SetUp() override
    {
        controller.setHighlight(&state);
        // Index 2 is left out by the owner (a hidden audience remark): positions
        // keep their place in the whole list.
        controller.setSearchable({
            {0, QStringLiteral("Wir reden über das Budget.")},
            {1, QStringLiteral("Kein Thema hier.")},
            {3, QStringLiteral("BUDGET, budget und nochmals Budget")},
            {4, QStringLiteral("Das Budgetziel steht.")},
            {5, QStringLiteral("Ende")},
        });
        controller.recompute();
    }
};
}

TEST_F(TranscriptSearchControllerTest, MatchesFollowTheQueryAfterTheDebounce)
{
    QSignalSpy scrolls(&controller, &TranscriptSearchController::scrollRequested);
    controller.setQuery(QStringLiteral(" BUDGET "));
    clock.advance(179);
    EXPECT_EQ(controller.matchCount(), 0) << "nothing before 180 ms";
    controller.setQuery(QStringLiteral(" BUDGET  ")); // another keystroke postpones the work
    // 358 ms after the first keystroke but only 179 after the second, so still nothing; the next
    // millisecond completes the 180.
    clock.advance(179);
    EXPECT_EQ(controller.matchCount(), 0);
    clock.advance(1);
    // Case-insensitive, blanks around the query ignored, an utterance with three
    // occurrences counted once, the skipped position never found.
    EXPECT_EQ(controller.matchIndices(), (QList<int>{0, 3, 4}));
    EXPECT_EQ(controller.matchCount(), 3);
    // Counts from 1 for display, with 0 for no match, while the state holds the utterance's
    // position in the whole list, here 0.
    EXPECT_EQ(controller.currentPosition(), 1);
    EXPECT_EQ(state.currentMatchIndex(), 0);
    ASSERT_EQ(scrolls.count(), 1);
    EXPECT_EQ(scrolls.at(0).at(0).toInt(), 0);
}

TEST_F(TranscriptSearchControllerTest, NextAndPreviousWrapAround)
{
    controller.setQuery(QStringLiteral("budget"));
    clock.advance(TranscriptSearchController::debounceMs);
    struct Step {
        bool next;
        int position;
        int index;
    };
    // The matches are 0, 3 and 4, starting at position 1. Forward gives 3, 4 and wraps to 0;
    // backward wraps to 4 and then gives 3.
    const Step steps[] = {{true, 2, 3}, {true, 3, 4}, {true, 1, 0}, {false, 3, 4}, {false, 2, 3}};
    for (const Step& s : steps) {
        s.next ? controller.nextMatch() : controller.previousMatch();
        EXPECT_EQ(controller.currentPosition(), s.position);
        EXPECT_EQ(state.currentMatchIndex(), s.index);
        EXPECT_EQ(controller.scrollTarget(), s.index);
    }
    // Typing again starts over at the first of the new matches.
    controller.setQuery(QStringLiteral("budge"));
    clock.advance(TranscriptSearchController::debounceMs);
    EXPECT_EQ(controller.currentPosition(), 1);
    EXPECT_EQ(state.currentMatchIndex(), 0);
}

TEST_F(TranscriptSearchControllerTest, OneMatchScrollsAgainOnEveryStep)
{
    // Only index 1 contains the word, so each step wraps onto the same match. The scroll is
    // requested again even though the current index does not change.
    controller.setQuery(QStringLiteral("thema"));
    clock.advance(TranscriptSearchController::debounceMs);
    // Created after the search has run, so its own first scroll is not counted.
    QSignalSpy scrolls(&controller, &TranscriptSearchController::scrollRequested);
    controller.nextMatch();
    controller.previousMatch();
    EXPECT_EQ(controller.currentPosition(), 1);
    ASSERT_EQ(scrolls.count(), 2);
    EXPECT_EQ(scrolls.at(1).at(0).toInt(), 1);
}

TEST_F(TranscriptSearchControllerTest, BlankOrUnmatchedQueriesLeaveNoCurrentMatch)
{
    controller.setQuery(QStringLiteral("budget"));
    clock.advance(TranscriptSearchController::debounceMs);
    // Moves on to index 3, the scroll target checked after the search without matches.
    controller.nextMatch();

    controller.setQuery(QStringLiteral("Zebra"));
    clock.advance(TranscriptSearchController::debounceMs);
    EXPECT_EQ(controller.matchCount(), 0);
    EXPECT_EQ(controller.currentPosition(), 0);
    EXPECT_EQ(state.currentMatchIndex(), std::nullopt);
    EXPECT_EQ(controller.scrollTarget(), 3) << "the list stays where it is";
    // With no matches, stepping in either direction has no effect.
    controller.nextMatch();
    controller.previousMatch();
    EXPECT_EQ(controller.currentPosition(), 0);

    // A query of whitespace counts as none and clears the scroll target too, which the unmatched
    // query left alone.
    controller.setQuery(QStringLiteral(" \n\t "));
    clock.advance(TranscriptSearchController::debounceMs);
    EXPECT_EQ(controller.matchCount(), 0);
    EXPECT_EQ(controller.scrollTarget(), std::nullopt);
}

TEST_F(TranscriptSearchControllerTest, ResetCancelsThePendingSearchAndClearsEverything)
{
    controller.setQuery(QStringLiteral("budget"));
    clock.advance(TranscriptSearchController::debounceMs);
    // Left waiting in its debounce; it would have matched index 5.
    controller.setQuery(QStringLiteral("ende"));
    controller.reset();
    EXPECT_EQ(controller.query(), QString());
    EXPECT_EQ(controller.matchCount(), 0);
    EXPECT_EQ(controller.currentPosition(), 0);
    EXPECT_EQ(controller.scrollTarget(), std::nullopt);
    EXPECT_EQ(state.currentMatchIndex(), std::nullopt);
    // Well past the 180 ms, so a timer that survived the reset would have fired.
    clock.advance(1000);
    EXPECT_EQ(controller.matchCount(), 0) << "the cancelled search for \"ende\" never ran";
}
