// The helpers the tests stand on say what went wrong rather than hide it: a
// tool that does not end is a failure with no exit code of its own, and the
// daemon of a private bus ends with the program that started it, however
// that program ends.
#include "support/AudioTestUtil.h"
#include "support/OrphanWatch.h"
#include "support/PrivateDBus.h"

#include <QDir>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <sys/prctl.h>

TEST(TestHelpersTest, AToolRunIsJudgedByHowItEnded)
{
    struct Case {
        const char* name;
        QString program;
        QStringList args;
        int code;
    };
    for (const Case& c : {Case {"a success", QStringLiteral("true"), {}, 0}, Case {"a failure", QStringLiteral("false"), {}, 1},
             Case {"a tool that is not there", QStringLiteral("/nonexistent/tool"), {}, -1},
             Case {"a crash", QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")}, -1}}) {
        SCOPED_TRACE(c.name);
        int code = -7;
        AudioTestUtil::run(c.program, c.args, &code);
        EXPECT_EQ(code, c.code);
    }
    // One that does not end is ended, fails the test that ran it and says
    // what the kernel knew of it; its code is no success.
    int code = 0;
    EXPECT_NONFATAL_FAILURE(AudioTestUtil::run(QStringLiteral("sleep"), {QStringLiteral("600")}, &code, nullptr, 200),
        "sleep 600 did not end within 200 ms: state ");
    EXPECT_EQ(code, -1);
}

TEST(TestHelpersTest, APrivateBussDaemonEndsWithTheProgramThatStartedIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Orphans come to us, so the test can reap the one it looks for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The death test's process starts a bus and leaves as a test main does
    // after its cases: without running a destructor.
    // The daemon takes none of the death test's pipes along: one that
    // outlived its program would hold them open, and the test would wait
    // for it instead of failing.
    EXPECT_EXIT(
        {
            for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
                if (fd.toInt() > STDERR_FILENO)
                    ::fcntl(fd.toInt(), F_SETFD, FD_CLOEXEC);
            PrivateDBus bus(QStringLiteral("session"), QStringLiteral("<allow send_destination=\"*\" eavesdrop=\"true\"/><allow own=\"*\"/>"));
            if (bus.pid > 0)
                OrphanWatch::tell(QStringLiteral("dbus"), bus.pid);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const pid_t daemon = OrphanWatch::told(QStringLiteral("dbus"));
    ASSERT_GT(daemon, 0) << "the bus did not start";
    EXPECT_TRUE(OrphanWatch::reap(daemon, 10000).ended) << "the daemon outlived its program";
}
