// The watchdog of a quit asked by a signal: wherever the main thread is held,
// in a loop or in a call that never returns, the process and its children
// end once the bound has passed, by the signal that asked.
#include "platform/ChildProcesses.h"
#include "platform/UnixSignalWatcher.h"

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
bool endsWithin(pid_t pid, int limitMs)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd p {fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, limitMs) == 1;
    ::close(fd);
    return ended;
}


// The program's main thread held by `hold` once a quit by signal was asked:
// the watchdog ends the process by that signal, and the program's child
// with it. (The death test's process runs the test again from its start, so
// each case is a test of its own.)
void expectTheWatchdogEndsAProcessHeldBy(const std::function<void()>& hold)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Orphans come to us, so the test can reap the child it looks for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The death test's process runs in a home of its own: it finds the file
    // by the test process's number.
    const auto pidFile = [](pid_t testProcess) { return QDir::tempPath() + QStringLiteral("/halvora-watchdog-%1").arg(testProcess); };
    EXPECT_EXIT(
        {
            // A watchdog that never comes: another signal ends this process.
            ::alarm(20);
            UnixSignalWatcher::setWatchdogMsForTesting(300);
            UnixSignalWatcher::shared();
            QProcess sleeper;
            ChildProcesses::shared().adopt(sleeper);
            sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
            if (sleeper.waitForStarted()) {
                QFile out(pidFile(::getppid()));
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(sleeper.processId()));
            }
            ::raise(SIGTERM);
            hold();
            ::_exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "did not end in time");
    QFile in(pidFile(::getpid()));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(in.readAll().toLongLong());
    in.remove();
    ASSERT_GT(child, 0);
    const bool ended = endsWithin(child, 10000);
    if (!ended)
        ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(ended) << "the child outlived the program";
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
