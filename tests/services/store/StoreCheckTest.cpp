#include "core/SettingsKeys.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "services/store/TranscriptSearch.h"
#include "support/FileReads.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>

// The check of the whole file: about once a week, in the background after
// the index work, ended at once by a stop; before the window only ahead of a
// one-time migration, and then with the event loop turning for a window that
// tells how far it is.
namespace {
QString storeFile() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

using StoreRestarts::restart;

// A library of a few meetings, quit cleanly twice: every one-time migration
// is done, and the second start checked the file before the harvest.
void writeLibrary()
{
    ASSERT_FALSE(DatabaseService::start());
    for (int i = 0; i < 20; ++i)
        DatabaseService::shared().modelContext().insert(
            Transcription::create(QStringLiteral("Termin %1").arg(i), QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de")));
    DatabaseService::shared().save();
    StoreRestarts::quitAndFinishOneTimeWork();
}

// Opens the library and runs its background work to the end; whether the
// whole file was checked.
bool upkeepChecked()
{
    TestEnvironment::readLog();
    const qsizetype logged = TestEnvironment::readLog().size();
    EXPECT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    QSignalSpy finished(&db, &DatabaseService::upkeepFinished);
    db.startUpkeep();
    // The check reads every page at the disk's smallest share: on a busy
    // machine that takes long, and only its end is asked for.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !finished.isEmpty(); }, 60000));
    DatabaseService::checkpoint();
    restart();
    return TestEnvironment::readLog().mid(logged).contains(QStringLiteral("Store checked in the background: sound"));
}

// How the system schedules the thread of the store's check while it runs: its CPU
// policy and its I/O class; nullopt when no thread of that name runs.
struct Scheduling {
    int policy = -1;
    int nice = 0;
    int ioClass = -1;
    int ioLevel = -1;
};
std::optional<Scheduling> checkScheduling()
{
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Store check")
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The fields after the name in parentheses begin with the third;
        // the nice value is the 19th, the policy the 41st.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        Scheduling s;
        s.policy = fields.size() > 38 ? fields[38].toInt() : -1;
        s.nice = fields.size() > 16 ? fields[16].toInt() : 0;
        const long prio = ::syscall(SYS_ioprio_get, 1 /* a thread */, tid.toInt());
        s.ioClass = prio < 0 ? -1 : int(prio >> 13);
        s.ioLevel = prio < 0 ? -1 : int(prio & 0x1fff);
        return s;
    }
    return std::nullopt;
}

QString lastCheck() { return UserDefaults::standard().stringOr(SettingsKeys::storeLastIntegrityCheck, QString()); }

class StoreCheckTest : public ::testing::Test {
protected:
    void TearDown() override { DatabaseService::resetForTesting(); }
};
}

TEST_F(StoreCheckTest, TheWholeFileIsCheckedAboutOnceAWeek)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    writeLibrary();
    // The check before the harvest counts as the first.
    EXPECT_EQ(lastCheck(), clock.now().toUTC().toString(Qt::ISODate));

    struct Case {
        const char* when;
        qint64 daysLater;
        bool checked;
    };
    const Case cases[] = {{"the same day", 0, false}, {"six days later", 6, false}, {"a week later", 7, true}, {"the day after", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        clock.advance(c.daysLater * 24 * 3600 * 1000);
        EXPECT_EQ(upkeepChecked(), c.checked);
        if (c.checked)
            EXPECT_EQ(lastCheck(), clock.now().toUTC().toString(Qt::ISODate));
    }
    // A date ahead of the clock (the clock was set back) or none at all is no
    // reason to wait.
    UserDefaults::standard().setString(SettingsKeys::storeLastIntegrityCheck, clock.now().addDays(30).toUTC().toString(Qt::ISODate));
    EXPECT_TRUE(upkeepChecked());
    UserDefaults::standard().remove(SettingsKeys::storeLastIntegrityCheck);
    EXPECT_TRUE(upkeepChecked());
}

// SQLite runs its check in one step that calls no progress handler: only an
// interrupt ends it early. An interrupted check is neither sound nor damage.
// While it runs it yields to the user's work.
TEST_F(StoreCheckTest, ARunningCheckYieldsToTheUserAndAStopEndsItWithoutAVerdict)
{
    writeLibrary();
    {
        // Some 256 MB of pages the check reads one by one.
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storeFile()));
        ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE BULK (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i < 256) INSERT INTO BULK SELECT zeroblob(1048576) FROM n; PRAGMA wal_checkpoint(TRUNCATE)")))
            << db.lastError().toStdString();
    }
    UserDefaults::standard().remove(SettingsKeys::storeLastIntegrityCheck);

    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    QSignalSpy damaged(&db, &DatabaseService::storeDamaged);
    // Drop the file from the page cache, so the check reads at the disk's
    // pace and cannot be through before the stop.
    FileReads::dropFromCache(storeFile());
    const qint64 readBefore = FileReads::byThisProcess();
    db.startUpkeep();
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [] { return TestEnvironment::readLog().contains(QStringLiteral("Store check started in the background")); }));
    // Right after a start the user types searches that read the store too:
    // the check takes the smallest share of the disk, but not the idle
    // class. The cores it shares as any thread does: on a busy machine a
    // check at the lowest share of them went seconds without a core to
    // notice its stop, and the quit waited for it.
    const std::optional<Scheduling> scheduling = checkScheduling();
    ASSERT_TRUE(scheduling);
    EXPECT_EQ(scheduling->policy, SCHED_OTHER);
    EXPECT_EQ(scheduling->nice, ::getpriority(PRIO_PROCESS, 0));
    EXPECT_EQ(scheduling->ioClass, 2 /* best effort */);
    EXPECT_EQ(scheduling->ioLevel, 7);
    db.stopUpkeep();
    // Only the interrupt ends the check early: without it the stop waits
    // until every page was read.
    EXPECT_LT(FileReads::byThisProcess() - readBefore, QFileInfo(storeFile()).size() / 2);
    QCoreApplication::processEvents();
    const QString log = TestEnvironment::readLog();
    EXPECT_FALSE(log.contains(QStringLiteral("Store checked in the background: sound")));
    EXPECT_TRUE(damaged.isEmpty());
    EXPECT_FALSE(db.damage());
    EXPECT_TRUE(lastCheck().isEmpty());

    // Not stopped, the same check runs to its end.
    DatabaseService::checkpoint();
    restart();
    EXPECT_TRUE(upkeepChecked());
    EXPECT_FALSE(lastCheck().isEmpty());
}

// Before a one-time migration the check runs before the window. With
// someone watching, it runs on a thread while the event loop turns, and the
// watcher hears the step, how far it is and the end.
TEST_F(StoreCheckTest, TheCheckBeforeAMigrationLetsTheEventLoopTurnAndTellsHowFarItIs)
{
    writeLibrary();
    UserDefaults::standard().remove(QStringLiteral("migration.processedAtV1"));
    UserDefaults::standard().remove(SettingsKeys::migrationAttendeesLegacyHarvestV1);

    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    QList<DatabaseService::StartupProgress> reports;
    bool turnedBeforeTheEnd = false;
    const auto error = DatabaseService::start([&](const DatabaseService::StartupProgress& p) {
        if (p.finished)
            turnedBeforeTheEnd = turned;
        reports << p;
    });
    ASSERT_FALSE(error) << error->toStdString();
    EXPECT_TRUE(turnedBeforeTheEnd);
    ASSERT_GE(reports.size(), 3);
    EXPECT_EQ(reports.front().step, DatabaseService::StartupStep::checking);
    EXPECT_GT(reports.front().total, 0);
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const auto& p) { return p.step == DatabaseService::StartupStep::preparing; }));
    EXPECT_TRUE(reports.back().finished);
    for (const auto& p : reports)
        EXPECT_LE(p.done, p.total);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Store checked before writing (one-time migration ahead): sound")));
}

// A search for a text too short for the index reads every meeting's search
// forms; a start whose whole-file check is not due leaves them on the disk.
// They are read ahead once the library's search is about to be used, after
// the upkeep's work, within bounds; a start that does not search reads only
// what its opening needs.
TEST_F(StoreCheckTest, TheFormsOfAShortSearchAreReadAheadOnlyWhenAskedAfterTheUpkeepAndWithinBounds)
{
    writeLibrary();
    const QString transcript = QStringLiteral("Die Übergabe der Prüfung an Herrn Meier an der Straße verzögert sich. ").repeated(420);
    ASSERT_FALSE(DatabaseService::start());
    for (int i = 0; i < 300; ++i) {
        auto t = Transcription::create(QStringLiteral("Besprechung %1").arg(i), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setTranscriptText(transcript);
        DatabaseService::shared().modelContext().insert(t);
    }
    ASSERT_TRUE(DatabaseService::shared().save());
    DatabaseService::checkpoint();
    restart();
    const qint64 forms = 300 * qint64(transcript.toUtf8().size());

    FileReads::dropFromCache(storeFile());
    const qint64 before = FileReads::cachedBytes(storeFile());
    if (before < 0 || before > forms / 8)
        GTEST_SKIP() << "this file system keeps the store in memory: " << before << " bytes cached";
    {
        DatabaseService& db = DatabaseService::shared();
        QSignalSpy finished(&db, &DatabaseService::upkeepFinished);
        QSignalSpy readAhead(&db, &DatabaseService::searchFormsReadAhead);
        db.startUpkeep();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !finished.isEmpty(); }));
        EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Store check started")));
        EXPECT_LT(FileReads::cachedBytes(storeFile()) - before, forms / 3) << "a start that does not search";
        db.readSearchFormsAhead();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !readAhead.isEmpty(); }));
        EXPECT_GT(FileReads::cachedBytes(storeFile()) - before, forms * 9 / 10);
    }
    // Asked before the upkeep started (the library shown at once), they are
    // read once its work is done.
    restart();
    FileReads::dropFromCache(storeFile());
    {
        DatabaseService& db = DatabaseService::shared();
        QSignalSpy readAhead(&db, &DatabaseService::searchFormsReadAhead);
        db.readSearchFormsAhead();
        QCoreApplication::processEvents();
        EXPECT_TRUE(readAhead.isEmpty());
        db.startUpkeep();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !readAhead.isEmpty(); }));
        EXPECT_GT(FileReads::cachedBytes(storeFile()) - before, forms * 9 / 10);
    }

    // Bounded: by the bytes it may read, and by a stop.
    std::atomic_bool stop = false;
    const qint64 budget = 256 * 1024;
    const qint64 read = TranscriptSearch::readFormsAhead(storeFile(), &stop, budget);
    EXPECT_GE(read, budget);
    EXPECT_LT(read, budget + 2 * transcript.toUtf8().size());
    stop = true;
    EXPECT_EQ(TranscriptSearch::readFormsAhead(storeFile(), &stop, forms), 0);
}

// Work of the upkeep that no interrupt reaches (a library's call that does
// not return) holds the quit no longer than the bound: the stop gives up on
// it, says so, and does not wait for it again (the quit stops the upkeep
// twice: when it is decided, and before the last checkpoint).
TEST_F(StoreCheckTest, AnUpkeepThatDoesNotEndIsLeftBehindByItsStop)
{
    writeLibrary();
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    // Held by the work that is left behind: it may still be waking from them
    // when the case has ended.
    const auto started = std::make_shared<QSemaphore>();
    const auto released = std::make_shared<QSemaphore>();
    DatabaseService::setUpkeepHoldForTesting([started, released] {
        started->release();
        released->acquire();
    });
    db.startUpkeep();
    started->acquire();
    EXPECT_FALSE(db.stopUpkeep());
    EXPECT_TRUE(db.upkeepLeftBehind());
    EXPECT_FALSE(db.stopUpkeep());
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("The store's upkeep did not end within")), 1);
    DatabaseService::setUpkeepHoldForTesting({});
    released->release();
    DatabaseService::waitForLeftBehindWorkForTesting();
}

// A quit asked before the main window's first frame stops the upkeep before
// it began: the frame, or the wait for one, that comes during the quit
// starts nothing of it.
TEST_F(StoreCheckTest, AnUpkeepAskedForAfterItsStopDoesNotBegin)
{
    writeLibrary();
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    const auto began = std::make_shared<std::atomic_bool>(false);
    DatabaseService::setUpkeepHoldForTesting([began] { *began = true; });
    db.stopUpkeep();
    db.startUpkeep();
    DatabaseService::waitForLeftBehindWorkForTesting();
    DatabaseService::setUpkeepHoldForTesting({});
    EXPECT_FALSE(*began);
}

// The reading ahead of the search forms, queued behind the upkeep, is held
// within the same bound: the quit does not wait past it for a read that no
// stop reaches.
TEST_F(StoreCheckTest, AReadingAheadThatDoesNotEndIsLeftBehindByTheStop)
{
    writeLibrary();
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    const auto started = std::make_shared<QSemaphore>();
    const auto released = std::make_shared<QSemaphore>();
    // Held longer than the bound, but not for good: a stop that waited for it
    // would return, late, as though it had ended.
    DatabaseService::setFormsAheadHoldForTesting([started, released] {
        started->release();
        released->tryAcquire(1, 2 * DatabaseService::upkeepStopMs + 1000);
    });
    db.startUpkeep();
    db.readSearchFormsAhead();
    started->acquire();
    EXPECT_FALSE(db.stopUpkeep());
    EXPECT_TRUE(db.upkeepLeftBehind());
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("The store's upkeep did not end within")), 1);
    DatabaseService::setFormsAheadHoldForTesting({});
    released->release();
    DatabaseService::waitForLeftBehindWorkForTesting();
}
