// The watchdog of a quit asked by a signal: wherever the main thread is held,
// in a loop or in a call that never returns, the process and its children
// end once the bound has passed, by the signal that asked.
#include "platform/ChildProcesses.h"
#include "platform/UnixSignalWatcher.h"
#include "support/OrphanWatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The program's main thread held by `hold` once a quit by signal was asked:
// the watchdog ends the process by that signal, and the program's child
// with it. (The death test's process runs the test again from its start, so
// each case is a test of its own.)
void expectTheWatchdogEndsAProcessHeldBy(const std::function<void()>& hold)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Orphans come to us, so the test can reap the child it looks for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    EXPECT_EXIT(
        {
            // A watchdog that never comes: another signal ends this process.
            ::alarm(20);
            UnixSignalWatcher::setWatchdogMsForTesting(300);
            UnixSignalWatcher::shared();
            QProcess sleeper;
            ChildProcesses::shared().adopt(sleeper);
            sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            if (sleeper.waitForStarted())
                OrphanWatch::tell(QStringLiteral("watchdog"), sleeper.processId());
            ::raise(SIGTERM);
            hold();
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "did not end in time");
    const pid_t child = OrphanWatch::told(QStringLiteral("watchdog"));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(OrphanWatch::reap(child, 10000).ended) << "the child outlived the program";
}
}

TEST(UnixSignalWatcherTest, TheWatchdogEndsAQuitHeldInABusyLoop)
{
    expectTheWatchdogEndsAProcessHeldBy([] {
        for (volatile bool spin = true; spin;) {
        }
    });
}

TEST(UnixSignalWatcherTest, TheWatchdogEndsAQuitHeldInAnOpenThatNeverReturns)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("settings"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nobody ever writes: the open waits for good.
    expectTheWatchdogEndsAProcessHeldBy([fifo] { ::open(QFile::encodeName(fifo).constData(), O_RDONLY); });
}

// A file of the program's own replaced by a FIFO while it runs holds the
// quit's reader there; the reader is let go, and so is the next one at the
// same name (a lock file is opened twice in a row): the quit ends by its own
// road, well before the watchdog.
TEST(UnixSignalWatcherTest, EveryReaderHeldAtAFifoOfOurOwnIsLetGoDuringTheQuit)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("Halvora.conf.lock"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(20);
            UnixSignalWatcher::setWatchdogMsForTesting(8000);
            UnixSignalWatcher::shared();
            UnixSignalWatcher::releaseReadersAt(fifo);
            ::raise(SIGTERM);
            for (int i = 0; i < 2; ++i) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY);
                if (fd >= 0)
                    ::close(fd);
            }
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
