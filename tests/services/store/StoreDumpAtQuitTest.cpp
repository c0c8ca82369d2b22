#include "app/AppDelegate.h"
#include "app/QuitSequence.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/ChildProcesses.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "support/FailingReads.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <ctime>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>

// The dump written when the application quits: only while the debug backup is
// on, complete on disk once the process waits for it, and never more than the
// newest ten of its own files in the folder.
namespace {
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// Quits through the one quit road, with the real dump and a terminate that
// only records the exit.
void quit()
{
    AppDelegate delegate;
    int exits = 0;
    delegate.terminate = [&exits](int) { ++exits; };
    delegate.requestQuit();
    DebugExportService::waitForBackgroundDumps();
    EXPECT_EQ(exits, 1);
}
}

TEST(StoreDumpAtQuitTest, TheToggleDecidesWhetherQuitWritesADump)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    DatabaseService::shared().modelContext().insert(
        Transcription::create(QStringLiteral("Übergabe Straße"), clock.now(), QStringLiteral("de")));
    DatabaseService::shared().save();
    const QString folder = DebugExportService::defaultDumpFolder();

    UserDefaults::standard().setBool(SettingsKeys::debugEnabled, false);
    quit();
    EXPECT_TRUE(filesIn(folder).isEmpty());

    // Absent counts as on, as the settings screen shows it.
    UserDefaults::standard().remove(SettingsKeys::debugEnabled);
    quit();
    ASSERT_EQ(filesIn(folder), QStringList {QStringLiteral("2024-05-03_10-00-07_database-dump.md")});
    QFile dump(QDir(folder).filePath(filesIn(folder).front()));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("| Übergabe Straße | 2024-05-03 10:00 |")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("- **Datenbank:** ") + DatabaseService::databaseURL()));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Debug dump created: 2024-05-03_10-00-07_database-dump.md")));
}

// Outside text stays inside its cell: a "|" in a title gave its row seven
// cells under six headers, a line break ended the row. The vault row names
// the vault notes go to, not only the former edition's key.
TEST(StoreDumpAtQuitTest, EveryRowKeepsItsCellsAndTheVaultIsTheOneInUse)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    auto& context = DatabaseService::shared().modelContext();
    auto meeting = Transcription::create(QStringLiteral("Q3 | Planung\nTeil 2\r\nSchluss"), clock.now(), QStringLiteral("de"));
    context.insert(meeting);
    context.insert(StoredParticipant::create(QStringLiteral("Jürgen"), QStringLiteral("Weiß|Berg"), QStringLiteral("j@x.de|k@y.de"), std::nullopt, nullptr));
    // A name that looks like a placeholder took the usage count's place.
    context.insert(StoredParticipant::create(QStringLiteral("Anna"), QStringLiteral("Rabatt %1"), std::nullopt, std::nullopt, nullptr));
    DatabaseService::shared().save();
    UserDefaults::standard().setString(SettingsKeys::obsidianVaultPath, TestEnvironment::home() + QStringLiteral("/Alter Vault"));
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, TestEnvironment::home() + QStringLiteral("/Vault | Neu"));

    const auto rowsOf = [](const QString& text) {
        QStringList rows;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('|')))
                rows << line;
        return rows;
    };
    // The cells' borders: every "|" not escaped.
    const auto borders = [](const QString& row) {
        int n = 0;
        for (qsizetype i = 0; i < row.size(); ++i)
            n += row[i] == QLatin1Char('|') && (i == 0 || row[i - 1] != QLatin1Char('\\'));
        return n;
    };
    const QString text = DebugExportService::dumpText(clock.now());
    const QStringList rows = rowsOf(text);
    ASSERT_FALSE(rows.isEmpty());
    int header = 0;
    for (const QString& row : rows) {
        if (row.startsWith(QStringLiteral("| Vorname")) || row.startsWith(QStringLiteral("| Titel")) || row.startsWith(QStringLiteral("| Einstellung")))
            header = borders(row);
        EXPECT_EQ(borders(row), header) << row.toStdString();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("| Q3 \\| Planung<br>Teil 2<br>Schluss | 2024-05-03 10:00 |")));
    EXPECT_TRUE(text.contains(QStringLiteral("| Jürgen | Weiß\\|Berg | j@x.de\\|k@y.de |")));
    EXPECT_TRUE(text.contains(QStringLiteral("| Anna | Rabatt %1 | - | - | - | 0x |\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("| Obsidian Vault | ~/Vault \\| Neu |")));

    // Without a vault of its own the former edition's is the one in use.
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, QString());
    EXPECT_TRUE(DebugExportService::dumpText(clock.now()).contains(QStringLiteral("| Obsidian Vault | ~/Alter Vault |")));
}

namespace {
// The system's time zone, for as long as it lives.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
        : had_(qEnvironmentVariableIsSet("TZ"))
        , old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};
}

// Every date in the dump is the local minute of its moment, in the zone the
// system has at the dump, across a change to summer time, in a zone half an
// hour off, and beyond the range of 32-bit times.
TEST(StoreDumpAtQuitTest, EveryDateIsTheLocalMinuteOfItsMoment)
{
    struct Case {
        const char* zone;
        QDateTime moment;
        const char* shown;
    };
    const auto utc = [](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC); };
    const Case cases[] = {
        {"Europe/Berlin", utc(2026, 1, 15, 12, 0), "2026-01-15 13:00"},
        {"Europe/Berlin", utc(2026, 3, 29, 0, 59), "2026-03-29 01:59"},
        {"Europe/Berlin", utc(2026, 3, 29, 1, 0), "2026-03-29 03:00"},
        {"America/St_Johns", utc(2026, 7, 1, 12, 0), "2026-07-01 09:30"},
        {"Europe/Berlin", utc(2040, 7, 1, 12, 0), "2040-07-01 14:00"},
        {"UTC", utc(2026, 12, 31, 23, 59), "2026-12-31 23:59"},
    };
    auto& context = DatabaseService::shared().modelContext();
    for (size_t i = 0; i < std::size(cases); ++i)
        context.insert(Transcription::create(QStringLiteral("Termin %1").arg(i), cases[i].moment, QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].zone);
        const ZoneScope zone(cases[i].zone);
        const QString text = DebugExportService::dumpText(cases[i].moment);
        EXPECT_TRUE(text.contains(QStringLiteral("| Termin %1 | %2 |").arg(i).arg(QLatin1String(cases[i].shown)))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("**Erstellt:** %1\n").arg(QLatin1String(cases[i].shown))));
    }
}

// The quit's dump reads no meeting on the main thread: over a library whose
// meetings still wait to be read (the read beside the window not done, or
// done: the dump never asks the main context) it is written whole from the
// file, each meeting with its company, each person with hers, and the
// meetings still wait.
TEST(StoreDumpAtQuitTest, TheQuitsDumpReadsNoMeetingOnTheMainThreadAndIsWhole)
{
    ManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(9, 30, 0)));
    ManualClock::Scope scope {clock};
    {
        ModelContext& context = DatabaseService::shared().modelContext();
        const auto mueller = Customer::create(QStringLiteral("Müller GmbH"));
        const auto berg = Customer::create(QStringLiteral("Berg AG"));
        context.insert(mueller);
        context.insert(berg);
        auto juergen = StoredParticipant::create(QStringLiteral("Jürgen"), QStringLiteral("Weiß"), std::nullopt, std::nullopt, mueller.get());
        juergen->setAdditionalCustomerIDs({berg->id()});
        context.insert(juergen);
        for (int i = 0; i < 3; ++i) {
            clock.advance(60'000);
            auto meeting = Transcription::create(QStringLiteral("Übergabe %1").arg(i), clock.now(), QStringLiteral("de"));
            context.insert(meeting);
            if (i != 1)
                meeting->setCustomer(i == 0 ? mueller.get() : berg.get());
        }
        ASSERT_TRUE(DatabaseService::shared().save());
        DatabaseService::checkpoint();
    }
    StoreRestarts::restartWithMeetingsWaiting();
    const int meetings = Transcription::entityDescription().index;

    // The file's reads are held, as a busy disk holds them: the quit's
    // main thread goes on meanwhile, as only the pool reads the file. A
    // net lets the read go should this thread wait for it.
    FailingReads disk;
    disk.holdRead(DatabaseService::databaseURL(), 0);
    std::mutex mutex;
    std::condition_variable returned;
    bool back = false;
    bool freedByTheNet = false;
    std::thread net([&] {
        std::unique_lock lock(mutex);
        if (!returned.wait_for(lock, std::chrono::seconds(20), [&] { return back; })) {
            freedByTheNet = true;
            disk.release();
        }
    });
    DebugExportService::exportDatabaseDumpInBackground();
    {
        const std::lock_guard lock(mutex);
        back = true;
    }
    returned.notify_one();
    net.join();
    EXPECT_FALSE(freedByTheNet) << "the dump read the file on the main thread";
    EXPECT_TRUE(disk.waitUntilHeld(20000)) << "the dump did not read the file";
    disk.release();
    EXPECT_TRUE(DatabaseService::shared().modelContext().waitsToRead(meetings)) << "the dump read the meetings on the main thread";
    DebugExportService::waitForBackgroundDumps();
    const QString folder = DebugExportService::defaultDumpFolder();
    ASSERT_EQ(filesIn(folder), QStringList {QStringLiteral("2026-05-04_09-33-00_database-dump.md")}) << "no dump was written";
    QFile dump(QDir(folder).filePath(filesIn(folder).front()));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("## Unternehmen (2)\n\n### Berg AG\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("| Jürgen | Weiß | - | Müller GmbH | Berg AG | 0x |")));
    // Newest first, as the library lists them.
    EXPECT_TRUE(text.contains(QStringLiteral("## Transkriptionen (3)\n\n")));
    const qsizetype newest = text.indexOf(QStringLiteral("| Übergabe 2 | 2026-05-04 09:33 | Berg AG |"));
    const qsizetype alone = text.indexOf(QStringLiteral("| Übergabe 1 | 2026-05-04 09:32 | - |"));
    const qsizetype oldest = text.indexOf(QStringLiteral("| Übergabe 0 | 2026-05-04 09:31 | Müller GmbH |"));
    EXPECT_TRUE(newest >= 0 && newest < alone && alone < oldest) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("- **Transkriptionen:** 3\n- **Datenbank:** ") + DatabaseService::databaseURL()));
}

// A chosen folder keeps the newest ten of the dumps this program wrote, by
// the files' own times: files named like dumps that are not ours stay (one
// named like a later dump removed the dump just written), and a dump written
// after the clock moved west, whose name sorts first, is the newest.
TEST(StoreDumpAtQuitTest, TheFolderKeepsTheNewestTenOfItsOwnDumpsByTheirTimes)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/Eigene Dumps");
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath, folder);
    QDir().mkpath(folder);
    const QStringList foreign {QStringLiteral("2099-12-31_23-59-59_database-dump.md"), QStringLiteral("2024-01-01_00-00-00_database-dump.md"),
        QStringLiteral("2024-04-01_08-30-00_database-dump.md.bak"), QStringLiteral("notizen.md")};
    for (const QString& name : foreign)
        TestEnvironment::writeFile(QStringLiteral("Eigene Dumps/") + name, "x");
    const auto dumpAt = [](QTime t) { return QStringLiteral("2024-05-03_%1_database-dump.md").arg(t.toString(QStringLiteral("HH-mm-ss"))); };

    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    QStringList ours;
    for (int i = 0; i < 11; ++i) {
        ours << dumpAt(clock.now().time());
        quit();
        clock.advance(1000);
    }
    QStringList expected = foreign + ours.mid(1);
    expected.sort();
    ASSERT_EQ(filesIn(folder), expected);

    // A copy the user put at one dump's name is theirs now; another dump is
    // the oldest by its own time, whatever its name says.
    const QString copied = ours.at(2);
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(copied)));
    TestEnvironment::writeFile(QStringLiteral("Eigene Dumps/") + copied, "Kopie");
    const QString oldest = ours.at(5);
    const struct timespec yesterday[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(QDir(folder).filePath(oldest)).constData(), yesterday, 0), 0);

    // The clock moves west by an hour: the next names sort before all others.
    ManualClock west(QDateTime(QDate(2024, 5, 3), QTime(9, 0, 30)));
    ManualClock::Scope westScope {west};
    for (int i = 0; i < 2; ++i) {
        expected << dumpAt(west.now().time());
        quit();
        west.advance(1000);
    }
    expected.removeOne(oldest);
    expected.sort();
    EXPECT_EQ(filesIn(folder), expected);
}

// Whatever stands at the dump's name is replaced by the dump, never opened:
// a FIFO there held the quit for good, a link led the dump into the file it
// points to, a large file was read and written again past the quit's bound.
TEST(StoreDumpAtQuitTest, WhatStandsAtTheDumpsNameIsReplacedNotWrittenThrough)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    const QString folder = DebugExportService::defaultDumpFolder();
    const QString dump = QDir(folder).filePath(QStringLiteral("2024-05-03_10-00-07_database-dump.md"));
    const QString letter = TestEnvironment::writeFile(QStringLiteral("Brief.md"), "Liebe Anna");
    FifoTrap trap;
    struct Case {
        const char* what;
        std::function<bool()> place;
    };
    const Case cases[] = {
        {"link to a file of the user's", [&] { return QFile::link(letter, dump); }},
        {"FIFO", [&] { return trap.make(dump); }},
        // Read and written again above the new dump, it held the quit past
        // the bound that cut the dump off.
        {"250 MB file", [&] {
             QFile big(dump);
             return big.open(QIODevice::WriteOnly) && big.resize(250LL * 1024 * 1024);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(folder);
        QFile::remove(dump);
        ASSERT_TRUE(c.place());
        quit();
        const QFileInfo written(dump);
        EXPECT_TRUE(written.isFile() && !written.isSymLink());
        EXPECT_LT(written.size(), 1024 * 1024) << "nothing of what stood there is kept";
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dump).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "the dump lists the user's meetings: the user's alone";
        QFile f(dump);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("- **Datenbank:** "));
    }
    EXPECT_FALSE(trap.fired()) << "the dump was written into a FIFO";
    QFile kept(letter);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("Liebe Anna"));
}

// Two quits within one second share the dump's name: the second keeps the
// first above it, where a plain replace had lost it.
TEST(StoreDumpAtQuitTest, TwoDumpsWithinOneSecondAreBothKept)
{
    ManualClock clock(QDateTime(QDate(2024, 5, 3), QTime(10, 0, 7)));
    ManualClock::Scope scope {clock};
    const QString folder = DebugExportService::defaultDumpFolder();
    auto& context = DatabaseService::shared().modelContext();
    context.insert(Transcription::create(QStringLiteral("Erste Runde Größe"), clock.now(), QStringLiteral("de")));
    DatabaseService::shared().save();
    quit();
    context.insert(Transcription::create(QStringLiteral("Zweite Runde Maß"), clock.now(), QStringLiteral("de")));
    DatabaseService::shared().save();
    quit();

    ASSERT_EQ(filesIn(folder), QStringList {QStringLiteral("2024-05-03_10-00-07_database-dump.md")});
    QFile dump(QDir(folder).filePath(filesIn(folder).front()));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_EQ(text.count(QStringLiteral("- **Datenbank:** ")), 2);
    const qsizetype second = text.indexOf(QStringLiteral("Zweite Runde Maß"));
    EXPECT_GT(second, text.indexOf(QStringLiteral("- **Datenbank:** "))) << "the earlier dump stands above the new one";
    EXPECT_EQ(text.count(QStringLiteral("Erste Runde Größe")), 2);
}

// The quit asks every piece of work beside the user to stop before it takes
// the dump: nothing (a count, the text index's filling) runs on through the
// dump and keeps the quit waiting.
TEST(StoreDumpAtQuitTest, TheWorkIsAskedToStopBeforeTheDump)
{
    DatabaseService::shared().startUpkeep();
    AppDelegate delegate;
    int exits = 0;
    delegate.terminate = [&exits](int) { ++exits; };
    delegate.stopWorkAtQuit = &QuitSequence::stopWork;
    bool stoppedFirst = false;
    delegate.exportDatabaseDump = [&stoppedFirst] {
        stoppedFirst = WorkPool::shared().isStopping();
        DebugExportService::exportDatabaseDumpInBackground();
    };
    delegate.requestQuit();
    DebugExportService::waitForBackgroundDumps();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(stoppedFirst);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Debug dump created: "))) << "a pool that stops still writes the dump";
}

// The quit waits for the pool's work (the dump at quit among it) no longer
// than its bound: what has not ended by then is left, and the quit says so.
TEST(StoreDumpAtQuitTest, TheQuitWaitsForThePoolWithinItsBound)
{
    ChildProcesses children;
    // Outlives the pool, whose end waits for the work that still holds it.
    QSemaphore released;
    WorkPool pool;
    // Longer than the bound, but not for good: a quit that waited for it
    // would end, late, as though all had ended.
    pool.run([&released] { released.tryAcquire(1, QuitSequence::workBoundMs + 3000); });
    // As a quit does: the bound counts from here, not from an earlier case's quit.
    QuitSequence::stopWork();
    EXPECT_FALSE(QuitSequence::finish());
    released.release();
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("Quit goes on without work that did not end within %1 ms").arg(QuitSequence::workBoundMs)));
}

// The bound counts from the moment the quit was decided: what the quit did
// before it waits for the pool (the dump's snapshot of a large library, the
// upkeep's stop) leaves that much less to wait, so the quit as a whole stays
// within two seconds on a busy machine.
TEST(StoreDumpAtQuitTest, TheQuitWaitsOnlyWhatIsLeftOfItsBound)
{
    ManualClock clock;
    const ManualClock::Scope scope(clock);
    ChildProcesses children;
    QSemaphore released;
    WorkPool pool;
    pool.run([&released] { released.tryAcquire(1, QuitSequence::workBoundMs + 3000); });
    QuitSequence::stopWork();
    clock.advance(1400);
    EXPECT_FALSE(QuitSequence::finish());
    released.release();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Quit goes on without work that did not end within 100 ms")));
}

// Work left behind that still reads the store does not hold the quit's last
// checkpoint for the connection's whole busy wait: the checkpoint takes in
// what it can at once and leaves the rest of the log to the next start,
// which finds everything saved, and the run does not count as ended cleanly.
TEST(StoreDumpAtQuitTest, TheLastCheckpointLeavesTheLogToWorkLeftBehindAndLosesNothing)
{
    ManualClock clock;
    const ManualClock::Scope scope(clock);
    DatabaseService::shared().modelContext().insert(
        Transcription::create(QStringLiteral("Vor dem Beenden gespeichert"), clock.now(), QStringLiteral("de")));
    ASSERT_TRUE(DatabaseService::shared().save());
    {
        ChildProcesses children;
        QSemaphore reading, released;
        WorkPool pool;
        // Holds its read where no stop reaches it, longer than the quit.
        pool.run([&reading, &released] {
            SqliteDatabase db;
            const bool read = db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly) && db.exec(QStringLiteral("BEGIN"))
                && db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).has_value();
            reading.release();
            if (read)
                released.tryAcquire(1, QuitSequence::workBoundMs + 5000);
        });
        reading.acquire();
        QuitSequence::stopWork();
        clock.advance(QuitSequence::workBoundMs - 50);
        EXPECT_FALSE(QuitSequence::finish());
        released.release();
    }
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("of at most 0 ms waiting (log left for the next start)"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Database checkpoint failed")));
    EXPECT_TRUE(QFile::exists(DatabaseService::databaseURL() + QStringLiteral(".open"))) << "the store was not closed whole";

    StoreRestarts::restart();
    ASSERT_FALSE(DatabaseService::start());
    const auto meetings = DatabaseService::shared().fetchAllTranscriptions();
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings.front()->title(), QStringLiteral("Vor dem Beenden gespeichert"));
}
