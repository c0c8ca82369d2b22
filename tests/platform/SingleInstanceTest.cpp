/*
 * Checks that one process at a time runs on the user's data, by starting the real program beside
 * SingleInstance objects made in the test itself. A lock, taken with tryLock(), says who is first;
 * a local socket, opened with listen(), lets a later start hand over its URL or a bare wish to
 * reopen. Where the first instance lives in the test process, the kind of wait matters:
 * TestEnvironment::waitUntil() lets its event loop answer, while QProcess::waitForFinished()
 * blocks it. The outcome of a started program is read from its exit code, its standard error and
 * the log.
 */
#include "app/AppDelegate.h"
#include "app/OwnFileNotice.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace {
QString halvoraBinary() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora"); }

// Every case gets a runtime folder of its own, as a login session would.
struct Runtime {
    // Each case declares its Runtime first, so this folder is removed last, after the instances
    // and processes that use it.
    QTemporaryDir dir;
    Runtime()
    {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Set before any instance or process is made: the socket's path is built from it, and a
        // started program inherits it, which is how both sides meet at the same socket.
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    }
};

}

TEST(SingleInstanceTest, SecondProcessHandsItsCallbackUrlToTheFirstAndExits)
{
    Runtime runtime;
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(first.socketPath().startsWith(runtime.dir.path() + QStringLiteral("/halvora/")));
    // Qt keeps permissions as hex digits, so 0x0077 covers group and others. A folder of mode 0755
    // would read 0x7755 and leave 0x0055; one of mode 0700 reads 0x7700 and leaves 0.
    EXPECT_EQ(QFileInfo(runtime.dir.path() + QStringLiteral("/halvora")).permissions() & 0x0077, 0) << "private folder";

    AppDelegate delegate;
    QStringList handed;
    delegate.oauthCallbackHandler = [&handed](const QString& url, std::function<void(std::optional<QString>)> done) {
        handed << url;
        done(std::nullopt);
    };
    QObject::connect(&first, &SingleInstance::urlReceived, &delegate, &AppDelegate::handleOpenUrl);
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&reopens] { ++reopens; });

    const QString url = QStringLiteral("halvora://auth-callback?access_token=secret-token&refresh_token=r");
    QProcess second;
    second.start(halvoraBinary(), {url});
    // The first instance answers from this thread's event loop, so the wait has to keep that loop
    // running; a blocking waitForFinished() would leave the second process without an answer.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed, QStringList {url});

    QProcess third;
    third.start(halvoraBinary(), {});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return third.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return reopens == 1; }));

    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("secret-token"))) << "tokens never reach the log";
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("App launched"))) << "the later starts never launched";
}

TEST(SingleInstanceTest, ASocketLeftByACrashIsReplaced)
{
    Runtime runtime;
    const QString path = SingleInstance::defaultSocketPath();
    {
        // A listener that vanished without cleaning up leaves its socket file behind.
        SingleInstance crashed(path);
        ASSERT_TRUE(crashed.listen());
    }
    // A plain file takes the dead socket's place. Opening a socket file for writing fails, so the
    // assertion below also needs the listener above to have removed its own when its scope ended.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance instance(path);
    EXPECT_FALSE(instance.handOver({}, 500)) << "nobody answers on a dead socket";
    EXPECT_TRUE(instance.listen());
    EXPECT_TRUE(instance.isListening());
}

TEST(SingleInstanceTest, SigtermRunsTheQuitPathAndExitsCleanly)
{
    Runtime runtime;
    QProcess app;
    app.start(halvoraBinary(), {});
    // The log line shows that the program is up. A SIGTERM sent sooner could arrive before the
    // program is ready to handle it.
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return TestEnvironment::readLog().contains(QStringLiteral("App launched, build")); }, 20000))
        << app.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(runtime.dir.path() + QStringLiteral("/halvora/instance")));
    app.terminate();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return app.state() == QProcess::NotRunning; }, 20000));
    // A process that dies of an unhandled SIGTERM is reported as CrashExit, so a normal exit shows
    // that the signal was caught and turned into a quit.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[INFO] [AppDelegate] App terminating")));
    // The quit wrote the library into the store file itself.
    const QString store = Paths::dataDir() + QStringLiteral("/Halvora.store");
    EXPECT_TRUE(QFileInfo::exists(store));
    // QFileInfo gives size 0 for a missing file too, so a write-ahead log that was emptied and one
    // that was deleted both pass.
    EXPECT_LE(QFileInfo(store + QStringLiteral("-wal")).size(), 0);
}

TEST(SingleInstanceTest, AFirstInstanceThatCannotAnswerStillKeepsTheSecondOut)
{
    Runtime runtime;
    // The first instance holds the lock and listens, but its event loop never
    // runs while the second starts: it is as good as stopped.
    SingleInstance first;
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    // Even another object in the same process is refused, which lets a case probe the lock without
    // starting a program.
    EXPECT_FALSE(SingleInstance().tryLock()) << "the lock is one process's only";

    QProcess second;
    second.start(halvoraBinary(), {});
    // Blocks on purpose without running the event loop. The second can still connect, because the
    // kernel queues connections for a listening socket, but nothing accepts or answers until it
    // gives up.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("Halvora läuft bereits")));
    EXPECT_TRUE(QFileInfo::exists(first.socketPath())) << "the first one's socket is left alone";
    EXPECT_FALSE(QFileInfo::exists(Paths::dataDir() + QStringLiteral("/Halvora.store"))) << "the store was never opened";
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("App launched")));
}

TEST(SingleInstanceTest, AReadOnlyDataFolderIsNamedAndNotTakenForARunningInstance)
{
    Runtime runtime;
    const QString dataFolder = Paths::dataDir();
    ReadOnlyFolder readOnly(dataFolder);
    // Some users, root above all, can write in spite of permission bits, so the folder must be
    // seen to refuse writes before the program's message means anything.
    ASSERT_TRUE(readOnly.works()) << "the data folder still takes writes";
    QProcess app;
    app.start(halvoraBinary(), {});
    ASSERT_TRUE(app.waitForFinished(20000));
    EXPECT_EQ(app.exitCode(), 1);
    const QString error = QString::fromUtf8(app.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("Der Datenordner ") + dataFolder + QStringLiteral(" kann nicht beschrieben werden"))) << error.toStdString();
    // The exit code is 1 for a running instance as well; only the text tells the two apart.
    EXPECT_FALSE(error.contains(QStringLiteral("läuft bereits"))) << error.toStdString();
}

// Something else in the lock file's place is said as it is; the data folder
// takes writes, so its permissions are not blamed. A FIFO is never opened.
TEST(SingleInstanceTest, ALockFileThatCannotBeUsedIsNamedNotTheFolder)
{
    Runtime runtime;
    const QString lock = SingleInstance::defaultLockPath();
    FifoTrap trap;
    for (const bool fifo : {false, true}) {
        // Two calls because neither clears everything: remove() takes a file or FIFO, rmdir() an
        // empty folder. The first round then puts a folder there, the second a FIFO.
        QFile::remove(lock);
        QDir().rmdir(lock);
        ASSERT_TRUE(fifo ? trap.make(lock) : QDir().mkpath(lock));
        QProcess app;
        app.start(halvoraBinary(), {});
        ASSERT_TRUE(app.waitForFinished(20000));
        EXPECT_EQ(app.exitCode(), 1);
        const QString error = QString::fromUtf8(app.readAllStandardError());
        EXPECT_TRUE(error.contains(QStringLiteral("Die Sperrdatei ") + lock + QStringLiteral(" ist keine gewöhnliche Datei.")))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("Datenordner"))) << error.toStdString();
    }
    EXPECT_FALSE(trap.fired());
}

TEST(SingleInstanceTest, ASecondStartWaitsForAFirstThatIsStillStarting)
{
    Runtime runtime;
    // The first holds the lock but is still busy starting: not listening yet,
    // and then its event loop does not run for a few seconds.
    SingleInstance first;
    ASSERT_TRUE(first.tryLock());
    int reopens = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&reopens] { ++reopens; });
    QProcess second;
    second.start(halvoraBinary(), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(first.listen());
    // Must time out: for these 3 s the first is listening but cannot answer, and the second has to
    // keep waiting. The loop runs again only in the next wait, where the handover goes through.
    EXPECT_FALSE(second.waitForFinished(3000)) << "gave up on the first: " << second.readAllStandardError().toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(reopens, 1) << "the second handed over to the first";
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("App launched")));
}

TEST(SingleInstanceTest, ALockLeftByAKilledProcessDoesNotCount)
{
    Runtime runtime;
    QProcess app;
    app.start(halvoraBinary(), {});
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return TestEnvironment::readLog().contains(QStringLiteral("App launched, build")); }, 20000));
    // Refused while the program runs, so the success further down comes from the kill and not from
    // a lock that was never taken.
    EXPECT_FALSE(SingleInstance().tryLock());
    // SIGKILL cannot be caught, so no code of the program gets to release the lock.
    app.kill();
    ASSERT_TRUE(app.waitForFinished(10000));
    SingleInstance next;
    EXPECT_TRUE(next.tryLock()) << "the kernel dropped the lock with the process";
}

TEST(SingleInstanceTest, ASilentConnectionIsClosedAfterAFewSeconds)
{
    Runtime runtime;
    ManualClock clock;
    ManualClock::Scope scope(clock);
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    QLocalSocket silent;
    silent.connectToServer(instance.socketPath());
    ASSERT_TRUE(silent.waitForConnected(2000));
    // Connecting succeeds before the server has accepted anything. The accept shows as one more
    // pending timer, and the clock may move only after that, or the idle time would not count from
    // the start.
    const int before = clock.pendingTimers();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return clock.pendingTimers() > before; }, 5000)) << "the server accepted it";
    // Stops 100 ms short of the limit, where the connection must still stand; the 200 ms further
    // down carry the clock 100 ms past it.
    clock.advance(SingleInstance::idleConnectionMs - 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);
    clock.advance(200);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, 2000));
}

// A folder where the socket belongs: nobody can listen there. The first
// start says so in its window's notice; a second does not wait for an answer
// that cannot come, and names the path.
TEST(SingleInstanceTest, AFolderAtTheSocketsPathIsSaidAndASecondStartDoesNotWaitForAnAnswer)
{
    Runtime runtime;
    const QString path = SingleInstance::defaultSocketPath();
    ASSERT_TRUE(QDir().mkpath(path));
    SingleInstance first;
    ASSERT_TRUE(first.tryLock());
    // The lock is free and taken, yet listening fails: unlike the plain file left after a crash, a
    // folder at this path is not replaced.
    EXPECT_FALSE(first.listen());
    const auto notice = OwnFileNotice::ofThisStart();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->contains(path)) << notice->toStdString();
    // Ten minutes, were it waited for: the case's time ran out long before.
    EXPECT_FALSE(SingleInstance().handOverWhileStarting({}, 600000));

    QProcess second;
    second.start(halvoraBinary(), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    const QString error = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("nicht erreichbar")) && error.contains(path)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir()) << "the folder is left alone";
}
