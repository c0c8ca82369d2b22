// The quit's stop of the pool: work that reads its stop ends at once; work
// that no stop reaches is not waited for past the bound, and the log names
// it by where it was started.
#include "platform/AppLogger.h"
#include "platform/WorkPool.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {
// A door the test opens: work that waits here reads no stop.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    void enter()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};
}

TEST(WorkPoolStopTest, StopEndsWorkThatReadsItsStopAndGivesUpNamingWorkThatDoesNot)
{
    WorkPool& pool = WorkPool::shared();
    // Work that waits for its stop, as a count or a scan reads it.
    QFuture<bool> listening = pool.run([] {
        while (!WorkStop::current().raised())
            QThread::yieldCurrentThread();
        return true;
    });
    EXPECT_TRUE(pool.stop({100000, 100000}));
    EXPECT_TRUE(listening.isFinished());
    EXPECT_TRUE(listening.result());
    AppLogger::shared().flush();
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Quit waits for")));

    // Work started after the quit began starts stopped; this one does not
    // look, as a library call that never returns would not.
    Gate gate;
    const int line = __LINE__ + 1;
    QFuture<void> deaf = pool.run([&gate] { gate.enter(); });
    gate.waitUntilEntered();
    EXPECT_FALSE(pool.stop({20, 60}));
    EXPECT_FALSE(deaf.isFinished());
    AppLogger::shared().flush();
    const QString log = TestEnvironment::readLog();
    const QString name = QStringLiteral("WorkPoolStopTest.cpp:%1").arg(line);
    EXPECT_TRUE(log.contains(QStringLiteral("[WARNING] [WorkPool] Quit waits for work that has not ended: ") + name)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [WorkPool] Quit goes on without work that did not end within 60 ms: ") + name))
        << log.toStdString();
    gate.release();
    deaf.waitForFinished();
    EXPECT_TRUE(pool.running().isEmpty());
}
