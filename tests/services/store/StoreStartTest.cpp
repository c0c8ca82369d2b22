#include "app/OwnFileNotice.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "platform/persistence/StopSignal.h"
#include "presentation/StartupProgressModel.h"
#include "services/store/DatabaseService.h"
#include "services/store/FormerEditionTakeover.h"
#include "support/FailingReads.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/SmallDisk.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

// What the start does before the library opens: the wait for a file another
// program holds, the check's three outcomes, the files it refuses, the
// room its copies need, its stop, and the former edition's files.
namespace {
QString dataFolder() { return Paths::xdgDataHome() + QStringLiteral("/Halvora"); }
QString storeFile() { return dataFolder() + QStringLiteral("/Halvora.store"); }

using StoreRestarts::restart;

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// A library of `meetings` meetings with some 6 KB of transcript each, quit
// cleanly with every one-time migration done.
void writeLibrary(int meetings)
{
    ASSERT_FALSE(DatabaseService::start());
    for (int i = 0; i < meetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Kundentermin %1 über Straßenbau").arg(i), QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC),
            QStringLiteral("de"));
        t->setTranscriptText(QStringLiteral("Sprecher A: Übergabe an der Straße, Prüfung %1. ").arg(i).repeated(120));
        DatabaseService::shared().modelContext().insert(t);
    }
    DatabaseService::shared().save();
    StoreRestarts::quitAndFinishOneTimeWork();
}

QString flagText(const QString& key) { return UserDefaults::standard().stringOr(key, QStringLiteral("<none>")); }

QStringList storeCopiesInTmp() { return QDir(Paths::tempDir()).entryList({QStringLiteral("Halvora_*")}, QDir::Files | QDir::System); }

class StoreStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DatabaseService::resetForTesting();
        QDir(dataFolder()).removeRecursively();
    }
    void TearDown() override { DatabaseService::resetForTesting(); }
};
}

// Another program holding the library: the start window shows the wait,
// and then the user is told who holds the library. The check could not
// run, so what was noted about the file stays: a library found damaged
// before is not taken for sound.
TEST_F(StoreStartTest, ALockHeldByAnotherIsWaitedForThenNamedAndNoVerdictIsNoted)
{
    writeLibrary(5);
    UserDefaults::standard().setBool(SettingsKeys::storeDamageFound, true);
    const QString lastCheck = flagText(SettingsKeys::storeLastIntegrityCheck);
    SqliteDatabase other;
    ASSERT_TRUE(other.open(storeFile()));
    ASSERT_TRUE(other.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE HELD (x)")));

    // The check alone, while the file is held: no verdict.
    const ModelContainer::IntegrityCheck check = ModelContainer::checkIntegrity(storeFile());
    EXPECT_EQ(check.outcome, ModelContainer::IntegrityCheck::Outcome::notChecked) << check.detail.toStdString();
    EXPECT_TRUE(check.locked);

    ManualClock clock;
    ManualClock::Scope scope(clock);
    QList<DatabaseService::StartupStep> steps;
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        steps.clear();
        LocalizationService::shared().setLanguage(QLatin1String(language));
        const auto error = DatabaseService::start([&](const DatabaseService::StartupProgress& p) {
            if (p.finished)
                return;
            steps << p.step;
            // The wait runs on the program's clock.
            clock.advance(DatabaseService::lockWaitMs / 4);
        });
        LocalizationService::shared().setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(error);
        EXPECT_FALSE(DatabaseService::isStarted());
        EXPECT_TRUE(steps.contains(DatabaseService::StartupStep::waiting));
        EXPECT_TRUE(error->contains(storeFile())) << error->toStdString();
        EXPECT_TRUE(error->contains(QLatin1String(language) == QLatin1String("de") ? QStringLiteral("Ein anderes Programm hält")
                                                                                      : QStringLiteral("Another program holds")))
            << error->toStdString();
        restart();
    }
    EXPECT_TRUE(UserDefaults::standard().boolOr(SettingsKeys::storeDamageFound, false));
    EXPECT_EQ(flagText(SettingsKeys::storeLastIntegrityCheck), lastCheck);
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("checked before writing (found damaged before): sound")));

    // Let go during the wait, the start goes on and checks the file.
    const auto started = DatabaseService::start([&](const DatabaseService::StartupProgress& p) {
        if (p.step == DatabaseService::StartupStep::waiting && other.isOpen())
            other.close();
    });
    ASSERT_FALSE(started) << started->toStdString();
    EXPECT_FALSE(UserDefaults::standard().boolOr(SettingsKeys::storeDamageFound, false));
}

// A page that cannot be read is no damage: a passing read error is read
// again, and one that stays leaves the file unchecked, with no verdict, no
// date and nothing told to the user.
TEST_F(StoreStartTest, AReadErrorDuringTheCheckIsNoDamage)
{
    writeLibrary(200);
    using Outcome = ModelContainer::IntegrityCheck::Outcome;
    FailingReads disk;
    // Past the first pages, which opening reads; the check reads every page
    // of every table from there on.
    const qint64 middle = 16 * 4096;
    disk.failNext(storeFile(), 1, middle);
    EXPECT_EQ(ModelContainer::checkIntegrity(storeFile()).outcome, Outcome::sound);
    EXPECT_EQ(FailingReads::failed(), 1);

    UserDefaults::standard().remove(SettingsKeys::storeLastIntegrityCheck);
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    QSignalSpy damaged(&db, &DatabaseService::storeDamaged);
    // A read error that stays: the check reads twice and has no verdict.
    disk.failNext(storeFile(), 1000000, middle);
    const ModelContainer::IntegrityCheck unread = ModelContainer::checkIntegrity(storeFile());
    EXPECT_EQ(unread.outcome, Outcome::notChecked);
    EXPECT_TRUE(unread.detail.contains(QStringLiteral("failed twice"))) << unread.detail.toStdString();
    // Nor is it damage for the background work, whichever step meets it.
    db.startUpkeep();
    ASSERT_TRUE(TestEnvironment::waitUntil([] {
        const QString log = TestEnvironment::readLog();
        return log.contains(QStringLiteral("Store check in the background could not run to its end")) || log.contains(QStringLiteral(" stopped: "));
    }));
    db.stopUpkeep();
    QCoreApplication::processEvents();
    EXPECT_TRUE(damaged.isEmpty());
    EXPECT_FALSE(db.damage());
    EXPECT_FALSE(UserDefaults::standard().contains(SettingsKeys::storeLastIntegrityCheck));
    EXPECT_FALSE(UserDefaults::standard().boolOr(SettingsKeys::storeDamageFound, false));
}

// A library found damaged before, whose check at the start cannot run to its
// end: nothing is known about it, so it stays marked and untouched, and the
// next start that can read it checks it. Two ways the check meets no verdict:
// a page that stays unreadable, and another program that takes the file after
// the start's wait for it has passed, just as the check begins.
TEST_F(StoreStartTest, ALibraryFoundDamagedStaysMarkedWhileItsCheckCannotFinish)
{
    const struct {
        const char* name;
        // Starts with the check failing; checks the start's error.
        std::function<void()> failedStart;
    } cases[] = {
        {"a page that stays unreadable",
            [&] {
                FailingReads disk;
                // Past the first pages, which the wait for the file reads.
                disk.failNext(storeFile(), 1000000, 16 * 4096);
                const auto error = DatabaseService::start();
                ASSERT_TRUE(error);
                EXPECT_TRUE(error->contains(QStringLiteral("ließ sich nicht vollständig lesen"))) << error->toStdString();
                EXPECT_GT(FailingReads::failed(), 1);
            }},
        {"taken just after the wait",
            [&] {
                SqliteDatabase other;
                bool waited = false;
                const auto error = DatabaseService::start([&](const DatabaseService::StartupProgress& p) {
                    waited = waited || p.step == DatabaseService::StartupStep::waiting;
                    if (p.step != DatabaseService::StartupStep::checking || other.isOpen())
                        return;
                    ASSERT_TRUE(other.open(storeFile()));
                    ASSERT_TRUE(other.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE HELD (x)")));
                });
                ASSERT_TRUE(other.isOpen()) << "the start checked nothing";
                ASSERT_TRUE(error);
                EXPECT_FALSE(waited) << "the file was free when the start came to it";
                EXPECT_TRUE(error->contains(storeFile())) << error->toStdString();
            }},
    };
    writeLibrary(200);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults::standard().setBool(SettingsKeys::storeDamageFound, true);
        const QString lastCheck = flagText(SettingsKeys::storeLastIntegrityCheck);
        const QByteArray before = hashOf(storeFile());
        c.failedStart();
        EXPECT_FALSE(DatabaseService::isStarted());
        restart();
        EXPECT_TRUE(UserDefaults::standard().boolOr(SettingsKeys::storeDamageFound, false));
        EXPECT_EQ(flagText(SettingsKeys::storeLastIntegrityCheck), lastCheck);
        EXPECT_EQ(hashOf(storeFile()), before);

        ASSERT_FALSE(DatabaseService::start());
        EXPECT_FALSE(UserDefaults::standard().boolOr(SettingsKeys::storeDamageFound, false));
        restart();
    }
}

// Damage the start's own reads meet before anyone listens is not lost: the
// handler set afterwards hears it at once.
TEST_F(StoreStartTest, DamageMetBeforeTheHandlerIsSetIsHandedToIt)
{
    writeLibrary(3);
    auto container = ModelContainer::open(StoreSchema::shared(), storeFile());
    ASSERT_TRUE(container);
    container->noteFailure(11 /* SQLITE_CORRUPT */, QStringLiteral("database disk image is malformed"));
    QString heard;
    container->setDamageHandler([&heard](const QString& detail) { heard = detail; });
    EXPECT_EQ(heard, QStringLiteral("database disk image is malformed"));
}

// The store's side files are SQLite's: a FIFO in place of the log reads as
// an empty log (and every save of the run goes nowhere), one in place of the
// journal, looked for at the first read, held the start for good. Each is
// refused at start, untouched, named in the log, and nothing waits on it.
TEST_F(StoreStartTest, SideFilesThatAreNoRegularFilesAreRefused)
{
    writeLibrary(3);
    const QByteArray before = hashOf(storeFile());
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        SCOPED_TRACE(suffix);
        restart();
        FifoTrap trap;
        ASSERT_TRUE(trap.make(storeFile() + QLatin1String(suffix)));
        const auto error = DatabaseService::start();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains(QStringLiteral("keine gewöhnliche Datei"))) << error->toStdString();
        EXPECT_FALSE(trap.fired());
        EXPECT_TRUE(TestEnvironment::readLog().contains(storeFile() + QLatin1String(suffix) + QStringLiteral(" is no regular file")));
        QFile::remove(storeFile() + QLatin1String(suffix));
        EXPECT_EQ(hashOf(storeFile()), before);
    }
}

// The marker of a library in use is written through the door: a FIFO at
// its name held the start for good, and no window ever showed. Whatever
// stands there says, as the marker would, that the last run did not end
// cleanly; a clean quit removes it.
TEST_F(StoreStartTest, AnOpenMarkerThatIsNoFileHoldsNoStart)
{
    writeLibrary(1);
    const QString marker = storeFile() + QStringLiteral(".open");
    FifoTrap trap;
    ASSERT_TRUE(trap.make(marker));
    const auto error = DatabaseService::start();
    ASSERT_FALSE(error) << error->toStdString();
    EXPECT_FALSE(trap.fired()) << "the start opened the FIFO";
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("The open marker was not written: not a regular file (FIFO): ") + marker));
    DatabaseService::checkpoint();
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// Copies a start left behind in the data folder's tmp are removed by the
// next start; other files there stay.
TEST_F(StoreStartTest, StaleCopiesOfTheStoreAreRemovedAtStart)
{
    const QStringList stale{QStringLiteral("Halvora_P77harvest_A.store"), QStringLiteral("Halvora_P66smoke_B.store"),
        QStringLiteral("Halvora_P66smoke_B.store-wal"), QStringLiteral("Halvora_schema_C.store-shm")};
    for (const QString& name : stale)
        TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(Paths::tempDir() + QLatin1Char('/') + name), "x");
    const QString other = TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(Paths::tempDir() + QStringLiteral("/upload.m4a")), "y");
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(storeCopiesInTmp().isEmpty()) << storeCopiesInTmp().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QFileInfo::exists(other));
}

// Closing the start window during the copies stops the start: no window,
// no flag set, no copy left, and the next start does the work again.
TEST_F(StoreStartTest, AStoppedStartLeavesNothingHalfDone)
{
    writeLibrary(50);
    UserDefaults::standard().remove(SettingsKeys::migrationAttendeesLegacyHarvestV1);
    UserDefaults::standard().remove(QStringLiteral("migration.processedAtV1"));
    const QByteArray before = hashOf(storeFile());
    StopSignal stop;
    const auto error = DatabaseService::start(
        [&stop](const DatabaseService::StartupProgress& p) {
            if (p.step == DatabaseService::StartupStep::preparing)
                stop.raise();
        },
        &stop);
    ASSERT_TRUE(error);
    EXPECT_FALSE(DatabaseService::isStarted());
    EXPECT_FALSE(UserDefaults::standard().boolOr(SettingsKeys::migrationAttendeesLegacyHarvestV1, false));
    EXPECT_FALSE(UserDefaults::standard().boolOr(QStringLiteral("migration.processedAtV1"), false));
    EXPECT_TRUE(storeCopiesInTmp().isEmpty()) << storeCopiesInTmp().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(hashOf(storeFile()), before);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("The start was stopped before the library opened")));

    restart();
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(UserDefaults::standard().boolOr(SettingsKeys::migrationAttendeesLegacyHarvestV1, false));
    EXPECT_TRUE(UserDefaults::standard().boolOr(QStringLiteral("migration.processedAtV1"), false));
}

// With less room than the library on its disk, the start says so before it
// reads or copies anything, and no migration runs on the library.
TEST_F(StoreStartTest, TooLittleRoomForTheCopiesIsSaidAndNoMigrationRuns)
{
    SmallDisk disk(dataFolder(), "48m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    writeLibrary(300);
    const qint64 size = QFileInfo(storeFile()).size();
    ASSERT_GT(size, 4 << 20);
    UserDefaults::standard().remove(QStringLiteral("migration.processedAtV1"));
    {
        // Leave about half the library free.
        disk.fill();
        QFile filler(disk.filler());
        ASSERT_TRUE(filler.resize(filler.size() - size / 2));
    }
    const QByteArray before = hashOf(storeFile());
    const qsizetype logged = TestEnvironment::readLog().size();
    const auto error = DatabaseService::start();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("zu wenig Platz frei"))) << error->toStdString();
    const QString log = TestEnvironment::readLog().mid(logged);
    EXPECT_FALSE(log.contains(QStringLiteral("Store checked before writing")));
    EXPECT_FALSE(log.contains(QStringLiteral("Migrations-Smoke")));
    EXPECT_FALSE(UserDefaults::standard().boolOr(QStringLiteral("migration.processedAtV1"), false));
    EXPECT_EQ(hashOf(storeFile()), before);
    EXPECT_TRUE(storeCopiesInTmp().isEmpty());

    restart();
    disk.release();
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(UserDefaults::standard().boolOr(QStringLiteral("migration.processedAtV1"), false));
}

// The former edition's folder is not ours: only a regular SQLite file is
// taken over, as the user's alone; a FIFO, a device or a file of zeros is
// left where it is and the start goes on with an empty library.
TEST_F(StoreStartTest, TheFormerEditionsStoreIsTakenOverOnlyWhenItIsOne)
{
    const QString former = Paths::formerDataDir() + QStringLiteral("/Merowind.store");
    QDir().mkpath(Paths::formerDataDir());
    enum class Kind { fifo, device, sparseZeros, sqlite };
    const struct {
        const char* name;
        Kind kind;
        bool takenOver;
    } cases[] = {{"a FIFO", Kind::fifo, false}, {"/dev/zero", Kind::device, false}, {"4 GB of zeros", Kind::sparseZeros, false},
        {"a library", Kind::sqlite, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        QDir(dataFolder()).removeRecursively();
        QFile::remove(former);
        FifoTrap trap;
        switch (c.kind) {
        case Kind::fifo:
            ASSERT_TRUE(trap.make(former));
            break;
        case Kind::device:
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), former));
            break;
        case Kind::sparseZeros: {
            QFile f(former);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(qint64(4) << 30));
            break;
        }
        case Kind::sqlite: {
            SqliteDatabase db;
            ASSERT_TRUE(db.open(former, SqliteDatabase::Mode::ReadWriteCreate));
            ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE T (x)")));
            break;
        }
        }
        const auto error = DatabaseService::start();
        ASSERT_FALSE(error) << error->toStdString();
        EXPECT_FALSE(trap.fired());
        const bool migrated = TestEnvironment::readLog().contains(QStringLiteral("Migrated database from Merowind to Halvora"));
        EXPECT_EQ(migrated, c.takenOver);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(storeFile()).constData(), &st), 0);
        if (c.takenOver)
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_LT(st.st_size, qint64(64) << 20);
        EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral(".Halvora.store.takeover-*")}, QDir::Files | QDir::Hidden).isEmpty());
        DatabaseService::checkpoint();
        QFile::remove(former);
    }
}

// The former edition's settings file is read only when it is a regular
// file of a settings file's size: a FIFO there holds up nothing.
TEST_F(StoreStartTest, TheFormerSettingsAreReadOnlyFromARegularFile)
{
    FifoTrap trap;
    ASSERT_TRUE(trap.make(Paths::formerSettingsFile()));
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_FALSE(trap.fired());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Taking over the former settings skipped: not a regular file (FIFO)")));
    restart();
    QFile::remove(Paths::formerSettingsFile());
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(Paths::formerSettingsFile()), "[General]\napp.demoMode=true\n");
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(UserDefaults::standard().boolOr(SettingsKeys::appDemoMode, false));
    EXPECT_TRUE(storeCopiesInTmp().isEmpty());
}

// The former edition's library that cannot be read at the first start (a
// FIFO here; a mode takes the same road) is said in the window and taken over
// at a later start once it can be read, while the library made meanwhile
// still holds nothing. Once that library holds data of its own, the former
// one is left alone for good.
TEST_F(StoreStartTest, AFormerLibraryThatCouldNotBeReadIsTakenOverLaterWhileTheOwnOneIsEmpty)
{
    const QString former = Paths::formerDataDir() + QStringLiteral("/Merowind.store");
    const QString kept = TestEnvironment::home() + QStringLiteral("/kept.store");
    writeLibrary(2);
    ASSERT_TRUE(QFile::rename(storeFile(), kept));
    const auto countOf = [](const QString& text) { return TestEnvironment::readLog().count(text); };
    const QString migrated = QStringLiteral("Migrated database from Merowind to Halvora");

    for (const bool ownMeetingMeanwhile : {false, true}) {
        SCOPED_TRACE(ownMeetingMeanwhile ? "a meeting of its own meanwhile" : "nothing meanwhile");
        restart();
        QDir(dataFolder()).removeRecursively();
        QFile::remove(former);
        FifoTrap trap;
        ASSERT_TRUE(trap.make(former));
        ASSERT_FALSE(DatabaseService::start());
        EXPECT_FALSE(trap.fired());
        EXPECT_EQ(FormerEditionTakeover::unreadStore(), std::optional<QString>(former));
        const auto notice = OwnFileNotice::ofThisStart();
        ASSERT_TRUE(notice);
        EXPECT_TRUE(notice->contains(QStringLiteral("Die Bibliothek der früheren Ausgabe ") + former
            + QStringLiteral(" kann nicht gelesen werden und wurde nicht übernommen.")))
            << notice->toStdString();
        EXPECT_TRUE(DatabaseService::shared().fetchAllTranscriptions().empty());
        if (ownMeetingMeanwhile) {
            DatabaseService::shared().modelContext().insert(
                Transcription::create(QStringLiteral("Eigenes Treffen"), QDateTime(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de")));
            DatabaseService::shared().save();
        }
        DatabaseService::checkpoint();

        // Readable now.
        restart();
        QFile::remove(former);
        ASSERT_TRUE(QFile::copy(kept, former));
        const qsizetype before = countOf(migrated);
        ASSERT_FALSE(DatabaseService::start());
        EXPECT_FALSE(FormerEditionTakeover::unreadStore());
        EXPECT_EQ(countOf(migrated) - before, ownMeetingMeanwhile ? 0 : 1);
        EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), ownMeetingMeanwhile ? 1u : 2u);
        DatabaseService::checkpoint();

        // Taken over (or given up) once: the next start leaves both alone.
        restart();
        const qsizetype after = countOf(migrated);
        ASSERT_FALSE(DatabaseService::start());
        EXPECT_EQ(countOf(migrated), after);
        EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), ownMeetingMeanwhile ? 1u : 2u);
        DatabaseService::checkpoint();
    }
}

// The first start after an update over a large library whose covering index
// the file lacks: the index is built first, with the start window up from
// the first report, so the opening leaves the meetings for after the main
// window instead of reading them whole before any window. Stopped there, the
// start leaves the file as it was.
TEST_F(StoreStartTest, AMissingCoveringIndexIsBuiltBeforeOpeningWithTheWindowUpAtOnce)
{
    writeLibrary(30);
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(10);
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    const EntityDescription& meetings = Transcription::entityDescription();
    const auto dropIndex = [&] {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storeFile()));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP INDEX %1").arg(meetings.narrowIndex())));
    };
    dropIndex();
    for (const bool stopIt : {true, false}) {
        SCOPED_TRACE(stopIt ? "stopped" : "to its end");
        restart();
        const QByteArray before = hashOf(storeFile());
        StopSignal stop;
        QList<DatabaseService::StartupStep> steps;
        StartupProgressModel window(&stop);
        bool shownAtOnce = false;
        const auto error = DatabaseService::start(
            [&](const DatabaseService::StartupProgress& p) {
                if (p.finished)
                    return;
                steps << p.step;
                window.report(p);
                if (steps.size() == 1)
                    shownAtOnce = window.shouldShow();
                if (stopIt && p.step == DatabaseService::StartupStep::indexing)
                    stop.raise();
            },
            &stop);
        ASSERT_FALSE(steps.isEmpty());
        EXPECT_EQ(steps.front(), DatabaseService::StartupStep::indexing);
        EXPECT_TRUE(shownAtOnce);
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storeFile(), SqliteDatabase::Mode::ReadOnly));
        if (stopIt) {
            EXPECT_TRUE(error);
            EXPECT_FALSE(DatabaseService::isStarted());
            EXPECT_FALSE(ModelContainer::hasNarrowIndex(db, meetings));
            EXPECT_EQ(hashOf(storeFile()), before);
            continue;
        }
        ASSERT_FALSE(error) << error->toStdString();
        EXPECT_TRUE(ModelContainer::hasNarrowIndex(db, meetings));
        EXPECT_TRUE(DatabaseService::shared().modelContext().waitsToRead(meetings.index)) << "the opening read the meetings";
        EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), 30u);
    }
}
