// The built program ended by a signal, as a session manager, a closed
// terminal or `kill` end it: every signal that asks it to end takes the
// quit's road (the dump written, the store closed cleanly), also while the
// store's start still runs before the main window.
#include "platform/Paths.h"
#include "platform/persistence/SqliteDatabase.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {
QString storeFile() { return Paths::dataDir() + QStringLiteral("/Halvora.store"); }
QString openMarker() { return storeFile() + QStringLiteral(".open"); }

QString appLog()
{
    QFile f(Paths::logDir() + QStringLiteral("/app.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Dumps written so far: two quits within one second share one file.
qsizetype dumpCount() { return appLog().count(QStringLiteral("Debug dump created: ")); }

// The program in this test's home, with a runtime folder of its own (it
// never hands over to another test's instance) and no sound server (it
// never changes the shared test server's default input).
class Program {
public:
    explicit Program(bool quitOnceShown = false)
    {
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime_.path() + QStringLiteral("/no-pulse"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (quitOnceShown)
            env.insert(QStringLiteral("HALVORA_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        // As a terminal or a session starts it, whatever this test's own
        // runner chose to ignore.
        process_.setChildProcessModifier([] {
            ::signal(SIGHUP, SIG_DFL);
            ::signal(SIGINT, SIG_DFL);
        });
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora"), {});
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    void signal(int sig) { ::kill(pid_t(process_.processId()), sig); }
    // The exit code once it ended by itself; -1 while it runs, -2 when a signal ended it.
    int endedWith(int withinMs)
    {
        if (!TestEnvironment::waitUntil([this] { return process_.state() == QProcess::NotRunning; }, withinMs))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }

private:
    QTemporaryDir runtime_;
    QProcess process_;
};

bool logSays(const QString& line, int withinMs = 30000)
{
    return TestEnvironment::waitUntil([&line] { return appLog().contains(line); }, withinMs);
}

struct Signal {
    const char* name;
    int number;
};
const Signal kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
}

TEST(QuitBySignalTest, EverySignalThatAsksToEndTakesTheQuitsRoad)
{
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        const qsizetype dumpsBefore = dumpCount();
        const qsizetype launchesBefore = appLog().count(QStringLiteral("App launched, build"));
        Program program;
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return appLog().count(QStringLiteral("App launched, build")) > launchesBefore; }, 30000));
        program.signal(s.number);
        EXPECT_EQ(program.endedWith(15000), 0);
        EXPECT_EQ(dumpCount(), dumpsBefore + 1) << "the dump at quit is written";
        EXPECT_FALSE(QFile::exists(openMarker())) << "the store closed cleanly";
    }
    EXPECT_FALSE(appLog().contains(QStringLiteral("The last run did not end cleanly")));
}

TEST(QuitBySignalTest, ASignalWhileTheStartWaitsForTheStoreEndsTheStartAsItsWindowsStopDoes)
{
    {
        Program first(true);
        ASSERT_EQ(first.endedWith(30000), 0) << "the store exists";
    }
    for (const Signal& s : kSignals) {
        SCOPED_TRACE(s.name);
        const qsizetype stopsBefore = appLog().count(QStringLiteral("The start was stopped before the library opened"));
        const qsizetype waitsBefore = appLog().count(QStringLiteral("Another program holds the store file"));
        // Another program holds the store: the start waits for it behind its window.
        SqliteDatabase holder;
        ASSERT_TRUE(holder.open(storeFile()));
        ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
        Program program;
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return appLog().count(QStringLiteral("Another program holds the store file")) > waitsBefore; }, 30000));
        program.signal(s.number);
        EXPECT_EQ(program.endedWith(5000), 0);
        EXPECT_EQ(appLog().count(QStringLiteral("The start was stopped before the library opened")), stopsBefore + 1);
        EXPECT_FALSE(QFile::exists(openMarker()));
        holder.exec(QStringLiteral("ROLLBACK"));
    }
    EXPECT_EQ(appLog().count(QStringLiteral("App launched, build")), 1) << "no start that was stopped opened its window";
}
