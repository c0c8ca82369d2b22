// The built program ended by a signal, as a session manager, a closed
// terminal or `kill` end it: every signal that asks it to end takes the
// quit's road (the dump written, the store closed cleanly), also while the
// store's start still runs before the main window, and in its boxes. Where
// the main thread cannot take that road (a library's call that never
// returns), the signal still ends the program.
#include "platform/Paths.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/persistence/SqliteDatabase.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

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
    // display: an X server's, where the start's boxes show; offscreen without.
    explicit Program(bool quitOnceShown = false, const QString& display = {})
    {
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime_.path() + QStringLiteral("/no-pulse"));
        if (display.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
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
    // One of its threads waits in the open of a FIFO that nobody writes.
    bool waitsForAFifosWriter() const
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(process_.processId()));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
            if (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "wait_for_partner")
                return true;
        }
        return false;
    }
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

// An X server of the test's own: the boxes of the start show only on a display.
class XServer {
public:
    XServer()
    {
        // It picks a free display itself and names it on the descriptor given.
        process_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (process_.waitForStarted(5000) && TestEnvironment::waitUntil([this] { return process_.canReadLine(); }, 15000))
            display_ = QLatin1Char(':') + QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~XServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    const QString& display() const { return display_; }
    // A window of the program's is on the screen (its client leader, of
    // the same name, never is).
    bool showsAWindowOfTheProgram() const
    {
        const QString tree = run({QStringLiteral("-root"), QStringLiteral("-tree")});
        static const QRegularExpression ours(QStringLiteral("(0x[0-9a-f]+) \"[^\"]*\": \\(\"halvora\""));
        for (auto it = ours.globalMatch(tree); it.hasNext();) {
            if (run({QStringLiteral("-id"), it.next().captured(1)}).contains(QStringLiteral("IsViewable")))
                return true;
        }
        return false;
    }

private:
    QString run(const QStringList& arguments) const
    {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), QStringList {QStringLiteral("-display"), display_} + arguments);
        return info.waitForFinished(5000) ? QString::fromUtf8(info.readAllStandardOutput()) : QString();
    }

    QProcess process_;
    QString display_;
};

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

// The boxes of the start, before any window: each ends the program by its own
// road (its answer to quit) when a signal asks, not by the watchdog.
TEST(QuitBySignalTest, ASignalAnswersTheStartsBoxesAsTheirQuitDoes)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    {
        Program first(true);
        ASSERT_EQ(first.endedWith(30000), 0) << "the store exists";
    }
    const QString journal = storeFile() + QStringLiteral("-journal");
    struct Case {
        const char* box;
        Signal signal;
        int exitCode;
    };
    // Another program holds the store through the wait: the question whether
    // to try again. A folder at the store's journal: its refusal.
    const Case cases[] = {{"heldStoreQuestion", {"SIGINT", SIGINT}, 0}, {"storeFailureBox", {"SIGHUP", SIGHUP}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        const QString waits = QStringLiteral("Before any window, %1 waits for an answer").arg(QLatin1String(c.box));
        const qsizetype before = appLog().count(waits);
        const bool held = QByteArray(c.box) == "heldStoreQuestion";
        SqliteDatabase holder;
        if (held) {
            ASSERT_TRUE(holder.open(storeFile()));
            ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
        } else {
            ASSERT_TRUE(QDir().mkpath(journal));
        }
        Program program(false, x.display());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return appLog().count(waits) > before; }, 60000));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return x.showsAWindowOfTheProgram(); }, 10000));
        program.signal(c.signal.number);
        EXPECT_EQ(program.endedWith(30000), c.exitCode) << "killed (-2) or still running (-1)";
        if (held)
            holder.exec(QStringLiteral("ROLLBACK"));
        else
            QDir().rmdir(journal);
    }
    EXPECT_EQ(appLog().count(QStringLiteral("App launched, build")), 1) << "no start that was stopped opened its window";
}

// The main thread held where no event loop runs: the sound library opens
// its settings file, a FIFO, and waits for a writer for good. The signal
// still ends the program, within the watchdog's bound, and the store's open
// marker stays so that the next start checks the library.
TEST(QuitBySignalTest, ASignalEndsAProgramHeldInALibrarysCallThatNeverReturns)
{
    const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/pulse/client.conf");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    Program program;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return program.waitsForAFifosWriter(); }, 30000));
    program.signal(SIGTERM);
    EXPECT_EQ(program.endedWith(UnixSignalWatcher::watchdogMs + 20000), -2) << "ended by the signal's own action";
    EXPECT_TRUE(QFile::exists(openMarker()));
    EXPECT_FALSE(appLog().contains(QStringLiteral("App launched, build")));
}

// Qt's accessibility bridge connects to the session bus on the main thread
// while the first window is built; a bus that takes the connection and never
// answers held the start for good. The main window shows anyway.
TEST(QuitBySignalTest, AStartOnASessionBusThatNeverAnswersShowsTheMainWindow)
{
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "no X server";
    QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("bus"))));
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + silent.fullServerName().toUtf8());
    Program program(true, x.display());
    if (before.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", before);
    EXPECT_EQ(program.endedWith(30000), 0) << "killed (-2) or still running (-1): the start waited for the bus";
}
