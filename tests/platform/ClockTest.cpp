#include "platform/Clock.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

// The system clock itself, in real time: frame timers of different owners,
// started at different moments, wake the program together.
TEST(ClockTest, FrameTimersOfDifferentOwnersTickOnTheSameTurnOfTheEventLoop)
{
    // Each time the event loop goes to sleep counts as one turn. The count
    // ends with the test: the dispatcher lives on, and a connection left to
    // it went on counting into this frame's place on the stack, under the
    // next tests' objects.
    qint64 turn = 0;
    QObject counting;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &counting, [&] { ++turn; });

    // A meter, two pulses and a blinking icon, started 0, 30, 55 and 80 ms apart.
    const int intervals[] = {100, 100, 100, 200};
    const int startAt[] = {0, 30, 55, 80};
    std::vector<std::unique_ptr<ClockTimer>> timers;
    std::map<int, std::vector<qint64>> turnsOf;
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < 4; ++i) {
        TestEnvironment::waitUntil([&] { return since.elapsed() >= startAt[i]; }, 1000);
        auto timer = std::make_unique<ClockTimer>();
        timer->setOnFrames(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, [&turnsOf, &turn, i] { turnsOf[i].push_back(turn); });
        timer->start(intervals[i]);
        timers.push_back(std::move(timer));
    }
    // A loop that sleeps between events, as the program's does (processing
    // events in a spin never goes to sleep).
    QEventLoop loop;
    QObject::connect(timers[3].get(), &ClockTimer::timeout, &loop, [&] {
        if (turnsOf[3].size() >= 4)
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_GE(turnsOf[3].size(), 4u);
    timers.clear();

    // After its first tick every timer ticks on turns the first one ticks on.
    const std::set<qint64> meter(turnsOf[0].begin(), turnsOf[0].end());
    for (int i = 1; i < 4; ++i) {
        for (size_t k = 1; k < turnsOf[i].size(); ++k) {
            if (turnsOf[i][k] <= turnsOf[0].back()) {
                EXPECT_TRUE(meter.count(turnsOf[i][k])) << "timer " << i << ", tick " << k;
            }
        }
    }
    // And each at its own pace: the 200 ms one on every second frame.
    EXPECT_GE(turnsOf[0].size(), 2 * turnsOf[3].size() - 2);
}

// A shot of a frame cancelled by an earlier shot of the same frame does not run.
TEST(ClockTest, AFrameShotCancelledWithinItsFrameDoesNotRun)
{
    bool firstRan = false, secondRan = false;
    Clock::TimerId second = 0;
    Clock::shared().frameShot(100, nullptr, [&] {
        firstRan = true;
        Clock::shared().cancel(second);
    });
    second = Clock::shared().frameShot(100, nullptr, [&] { secondRan = true; });
    bool laterRan = false;
    Clock::shared().frameShot(300, nullptr, [&] { laterRan = true; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return laterRan; }, 2000));
    EXPECT_TRUE(firstRan);
    EXPECT_FALSE(secondRan);
}

// A late answer of one test's work may stop a timer it armed on that test's
// clock after the next test installed its own: the stop must not take the
// new clock's shot of the same number with it. In the program the same holds
// for a timer armed before the clock was swapped in either direction.
TEST(ClockTest, AStopForAShotOfAnotherClockLeavesThisClocksShotsAlone)
{
    ManualClock earlier;
    ClockTimer stale;
    {
        ManualClock::Scope scope(earlier);
        stale.start(100, true);
    }
    ManualClock now;
    ManualClock::Scope scope(now);
    bool ran = false;
    Clock::shared().singleShot(100, nullptr, [&] { ran = true; });
    stale.stop();
    now.advance(100);
    EXPECT_TRUE(ran);
}
