#include "platform/ChildProcesses.h"
#include "support/OrphanWatch.h"
#include "platform/WorkPool.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");

// An ffmpeg that waits for good: its input is a FIFO nobody writes to, and
// while it opens its input it ignores SIGTERM.
QStringList stuckOn(const QString& fifo)
{
    return {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
        QStringLiteral("file:") + fifo, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")};
}

QString makeFifo(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("input.wav"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

// True while the process waits in the open of a FIFO with no other end: its
// wait channel, or (a kernel that hides it) a sleeping openat.
bool waitsInFifoOpen(qint64 pid)
{
    auto read = [pid](const char* what) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(what)));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    };
    const QByteArray channel = read("wchan");
    if (!channel.isEmpty() && channel != "0")
        return channel == "wait_for_partner";
    const QByteArray stat = read("stat");
    const bool sleeping = stat.mid(stat.lastIndexOf(')') + 2, 1) == "S";
    return sleeping && read("syscall").split(' ').value(0) == QByteArray::number(SYS_openat);
}

}

TEST(ChildProcessesTest, QuitEndsAChildThatIgnoresTermWhileOpeningItsInput)
{
    QTemporaryDir dir;
    QProcess ffmpeg;
    ChildProcesses::shared().adopt(ffmpeg);
    ffmpeg.start(kFfmpeg, stuckOn(makeFifo(dir)));
    ASSERT_TRUE(ffmpeg.waitForStarted());
    const qint64 pid = ffmpeg.processId();
    // Ended sooner, it goes by SIGTERM's default action, before it handles
    // the signal itself.
    ASSERT_TRUE(TestEnvironment::waitUntil([pid] { return waitsInFifoOpen(pid); }, 20000));

    ChildProcesses::shared().endAll();

    // Gone when endAll returns, not some time later.
    EXPECT_TRUE(OrphanWatch::endsWithin(pid, 0));
    ASSERT_TRUE(ffmpeg.waitForFinished(5000));
    EXPECT_EQ(ffmpeg.exitStatus(), QProcess::CrashExit);
}

TEST(ChildProcessesTest, AnEndedChildIsKilledAfterTheGraceOnTheClock)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    QTemporaryDir dir;
    QProcess ffmpeg;
    ChildProcesses::shared().adopt(ffmpeg);
    ffmpeg.start(kFfmpeg, stuckOn(makeFifo(dir)));
    ASSERT_TRUE(ffmpeg.waitForStarted());

    ChildProcesses::shared().end(ffmpeg);
    EXPECT_EQ(clock.pendingTimers(), 1);
    clock.advance(ChildProcesses::graceMs);

    // The clock's shot may have let the event loop see the end already.
    ASSERT_TRUE(ffmpeg.state() == QProcess::NotRunning || ffmpeg.waitForFinished(5000));
    EXPECT_EQ(ffmpeg.exitStatus(), QProcess::CrashExit);
}

TEST(ChildProcessesTest, AChildDiesWithItsKilledParent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Orphans come to us, so the test can reap the one it looks for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    QTemporaryDir dir;
    const QString fifo = makeFifo(dir);
    // The child process of the death test starts an ffmpeg, tells its
    // number and is killed as a crash would end it.
    EXPECT_EXIT(
        {
            QProcess ffmpeg;
            ChildProcesses::shared().adopt(ffmpeg);
            ffmpeg.start(kFfmpeg, stuckOn(fifo));
            if (ffmpeg.waitForStarted())
                OrphanWatch::tell(QStringLiteral("orphan"), ffmpeg.processId());
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    const pid_t orphan = OrphanWatch::told(QStringLiteral("orphan"));
    ASSERT_GT(orphan, 0);
    const OrphanWatch::Reaped reaped = OrphanWatch::reap(orphan, 10000);
    EXPECT_TRUE(reaped.ended);
    EXPECT_TRUE(WIFSIGNALED(reaped.status) && WTERMSIG(reaped.status) == SIGKILL);
}

TEST(ChildProcessesTest, ThePoolsStopEndsWorkWaitingForAChild)
{
    QTemporaryDir dir;
    const QString fifo = makeFifo(dir);
    const WorkStopPtr stop = WorkStop::create();
    QFuture<ChildProcesses::Run> running = WorkPool::shared().run(stop,
        [fifo] { return ChildProcesses::shared().run(kFfmpeg, stuckOn(fifo), 60000); });

    // The quit, wherever the work is: before its child starts, or waiting for it.
    WorkPool::shared().stop();

    ASSERT_TRUE(running.isFinished());
    EXPECT_TRUE(stop->raised());
    EXPECT_FALSE(running.result().ok());
    EXPECT_FALSE(running.result().finished);
}

TEST(ChildProcessesTest, AStopRaisedByTheUserEndsTheRunOnTheClock)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    QTemporaryDir dir;
    const QString fifo = makeFifo(dir);
    const WorkStopPtr stop = WorkStop::create();
    QFutureWatcher<ChildProcesses::Run> watcher;
    QSignalSpy done(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(WorkPool::shared().run(stop, [fifo] {
        // The writer's open returns once ffmpeg opened the FIFO: then it runs for sure.
        return ChildProcesses::shared().run(kFfmpeg, stuckOn(fifo), 60000);
    }));
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
    ASSERT_GE(writer, 0);

    stop->raise();
    clock.advance(ChildProcesses::graceMs);

    ASSERT_TRUE(done.wait(10000));
    ::close(writer);
    EXPECT_TRUE(watcher.result().stopped);
    EXPECT_FALSE(watcher.result().finished);
}
