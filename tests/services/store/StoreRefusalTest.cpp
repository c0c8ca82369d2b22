#include "app/AppState.h"
#include "app/RecordingBackend.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "support/SmallDisk.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

// A store the application must not open is refused before anything is written
// to it; what can be opened is adapted only where no data is lost unseen.
namespace {
QString dataFolder() { return Paths::xdgDataHome() + QStringLiteral("/Halvora"); }
QString storeFile() { return dataFolder() + QStringLiteral("/Halvora.store"); }

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

qint64 count(const QString& path, const QString& sql)
{
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly))
        return -1;
    return db.scalarInt(sql).value_or(-1);
}

using StoreRestarts::restart;

// A library of `meetings` meetings, closed as a quit leaves it (cleanly, or
// as a run that was killed), with a transcript of some 6 KB each if asked.
void writeLibrary(int meetings, bool cleanQuit = false, bool withTranscripts = false)
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    for (int i = 0; i < meetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Kundentermin %1 mit etwas längerem Titel").arg(i),
            QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addDays(i), QStringLiteral("de"));
        t->setSummary(QStringLiteral("Zusammenfassung %1: ").arg(i) + QString(200, QLatin1Char('z')));
        if (withTranscripts)
            t->setTranscriptText(QStringLiteral("Sprecher A: Übergabe an der Straße, Prüfung %1. ").arg(i).repeated(120));
        db.modelContext().insert(t);
    }
    db.save();
    if (cleanQuit)
        StoreRestarts::quitAndFinishOneTimeWork();
    else
        restart();
}

// 16 KB of noise in the middle of the file, over the meetings' pages.
void damageTheMiddle()
{
    QFile f(storeFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray noise(16384, '\0');
    QRandomGenerator rng(18);
    for (char& c : noise)
        c = char(rng.bounded(256));
    ASSERT_TRUE(f.seek((f.size() / 2) & ~qint64(4095)));
    ASSERT_EQ(f.write(noise), noise.size());
}

// Runs raw SQL on the closed store, as another program would.
void alter(const QString& sql)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storeFile()));
    ASSERT_TRUE(db.exec(sql)) << db.lastError().toStdString();
}

const QString kNewColumn = QStringLiteral(
    "ALTER TABLE ZTRANSCRIPTION ADD COLUMN ZFUTURE VARCHAR;"
    "UPDATE ZTRANSCRIPTION SET ZFUTURE = 'wert ' || Z_PK;"
    "CREATE INDEX ZTRANSCRIPTION_ZFUTURE_INDEX ON ZTRANSCRIPTION (ZFUTURE);");

QString versionSql(const char* version)
{
    return QStringLiteral("UPDATE Z_METADATA SET Z_PLIST = '{\"schemaVersion\":\"%1\"}'").arg(QLatin1String(version));
}

// A recorder that records nothing: the application state without a sound server.
class SilentRecorder : public RecordingBackend {
public:
    void startRecording(StartDone done) override { done({}); }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording(StopDone done) override { done({}); }
    void startMonitoring() override { }
};

class StoreRefusalTest : public ::testing::Test {
protected:
    // Every case writes its own library: none finds the file an earlier case
    // damaged or altered.
    void SetUp() override
    {
        DatabaseService::resetForTesting();
        QDir(dataFolder()).removeRecursively();
    }
    void TearDown() override { DatabaseService::resetForTesting(); }
};
}

// Before a one-time migration writes to the library, the start checks the
// whole file and refuses a damaged one untouched, telling the user in their
// language; SQLite's own words go to the log only. The damage lies where
// the opening does not read, so only the check can find it. The first
// migrations of this edition are among those checked for.
TEST_F(StoreRefusalTest, DamagedStoreIsRefusedWithItsNameAndNotWritten)
{
    struct Case {
        const char* pendingMigration;
        const char* language;
        QStringList shown;
    };
    const Case cases[] = {
        {"migration.processedAtV1", "de", {QStringLiteral("ist beschädigt"), QStringLiteral("nicht geöffnet"), QStringLiteral("Sicherung")}},
        {"migration.cloudJobIdV1", "de", {QStringLiteral("ist beschädigt"), QStringLiteral("nicht geöffnet"), QStringLiteral("Sicherung")}},
        {"migration.cloudJobIdV1", "en", {QStringLiteral("is damaged"), QStringLiteral("did not open it"), QStringLiteral("backup")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pendingMigration) + " " + c.language);
        restart();
        QDir(dataFolder()).removeRecursively();
        writeLibrary(300, true, true);
        ASSERT_EQ(count(storeFile(), QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 300);
        UserDefaults::standard().remove(QLatin1String(c.pendingMigration));
        damageTheMiddle();
        const QByteArray before = hashOf(storeFile());
        {
            // The opening alone reads past the damage.
            const QString copy = TestEnvironment::home() + QStringLiteral("/opened-copy.store");
            QFile::remove(copy);
            ASSERT_TRUE(QFile::copy(storeFile(), copy));
            QString error;
            EXPECT_NE(ModelContainer::open(StoreSchema::shared(), copy, &error), nullptr) << error.toStdString();
        }

        LocalizationService::shared().setLanguage(QLatin1String(c.language));
        const auto error = DatabaseService::start();
        LocalizationService::shared().setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(error);
        EXPECT_FALSE(DatabaseService::isStarted());
        EXPECT_TRUE(error->contains(storeFile())) << error->toStdString();
        for (const QString& text : c.shown)
            EXPECT_TRUE(error->contains(text)) << error->toStdString();
        for (const char* raw : {"malformed", "***", "page", "Page", "corrupt"})
            EXPECT_FALSE(error->contains(QLatin1String(raw))) << error->toStdString();
        EXPECT_EQ(hashOf(storeFile()), before);
        const QString log = TestEnvironment::readLog();
        EXPECT_TRUE(log.contains(QStringLiteral("Could not initialize ModelContainer: The store file %1 is damaged (").arg(storeFile())));
        EXPECT_FALSE(log.contains(QStringLiteral("attempting junction table fix")));
    }
}

// A run that was killed leaves the file as its last commit left it: the next
// start opens at once, with no check of the whole file before the window.
TEST_F(StoreRefusalTest, AnUncleanEndAloneOpensWithoutACheckFirst)
{
    writeLibrary(300, true, true);
    TestEnvironment::writeFile(QDir(TestEnvironment::home()).relativeFilePath(storeFile() + QStringLiteral(".open")), {});
    damageTheMiddle();
    const qsizetype logged = TestEnvironment::readLog().size();

    const auto error = DatabaseService::start();
    ASSERT_FALSE(error) << error->toStdString();
    EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), 300u);
    const QString log = TestEnvironment::readLog().mid(logged);
    EXPECT_TRUE(log.contains(QStringLiteral("The last run did not end cleanly")));
    EXPECT_FALSE(log.contains(QStringLiteral("Store checked before writing")));
}

// Damage a clean start does not look for is found once the window is up, by
// the background check that falls due when the file was not checked for a
// week: from then on nothing is written, the user is told the file's name
// and the way out, a dump says it failed, and the next start checks first
// and refuses the file.
TEST_F(StoreRefusalTest, DamageFoundAfterOpeningStopsEveryWriteAndIsReportedByName)
{
    writeLibrary(300, true, true);
    UserDefaults::standard().remove(SettingsKeys::storeLastIntegrityCheck);
    damageTheMiddle();
    const QByteArray before = hashOf(storeFile());

    const auto opened = DatabaseService::start();
    ASSERT_FALSE(opened) << opened->toStdString();
    DatabaseService& db = DatabaseService::shared();
    AppState state(std::make_unique<SilentRecorder>());
    QSignalSpy damaged(&db, &DatabaseService::storeDamaged);
    db.startUpkeep();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !damaged.isEmpty(); }));
    EXPECT_EQ(damaged.size(), 1);
    ASSERT_TRUE(state.errorNotice());
    EXPECT_TRUE(state.errorNotice()->text.contains(storeFile())) << state.errorNotice()->text.toStdString();
    EXPECT_TRUE(state.errorNotice()->text.contains(QStringLiteral("Sicherung"))) << state.errorNotice()->text.toStdString();

    db.fetchAllTranscriptions().front()->setTitle(QStringLiteral("Geändert"));
    EXPECT_FALSE(db.save());
    const auto dump = DebugExportService::exportDatabaseDump();
    EXPECT_FALSE(dump.ok());
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Debug dump failed: the store file %1 is damaged").arg(storeFile()))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Debug dump created")));
    DatabaseService::checkpoint();
    EXPECT_EQ(hashOf(storeFile()), before);

    restart();
    const auto error = DatabaseService::start();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("ist beschädigt"))) << error->toStdString();
    EXPECT_EQ(hashOf(storeFile()), before);
}

// A damaged page met while reading is reported as damage, never taken for an
// empty text.
TEST_F(StoreRefusalTest, AReadThatMeetsDamageIsReportedAsSuch)
{
    writeLibrary(300, true, true);
    damageTheMiddle();
    const auto opened = DatabaseService::start();
    ASSERT_FALSE(opened) << opened->toStdString();
    DatabaseService& db = DatabaseService::shared();
    QSignalSpy damaged(&db, &DatabaseService::storeDamaged);
    int unread = 0;
    for (const auto& t : db.fetchAllTranscriptions())
        if (!t->transcriptText())
            ++unread;
    ASSERT_GT(unread, 0) << "the noise missed every transcript";
    EXPECT_EQ(damaged.size(), 1);
    EXPECT_TRUE(db.damage());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("The store file %1 is damaged").arg(storeFile())));
}

TEST_F(StoreRefusalTest, StoreOfANewerVersionIsRefusedAndKeepsItsColumn)
{
    writeLibrary(5);
    alter(kNewColumn + versionSql("2.0.0"));
    const QByteArray before = hashOf(storeFile());

    const auto error = DatabaseService::start();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("neueren Version"))) << error->toStdString();
    EXPECT_TRUE(error->contains(storeFile()));
    EXPECT_EQ(hashOf(storeFile()), before);
    EXPECT_EQ(count(storeFile(), QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZFUTURE LIKE 'wert %'")), 5);
}

// The text index's triggers call functions that builds of the earlier layout
// do not have: such a build must refuse the store as one of a newer version,
// untouched, instead of opening it and failing every save of a meeting.
TEST_F(StoreRefusalTest, AStoreWithTheTextIndexIsRefusedByABuildOfTheEarlierLayout)
{
    writeLibrary(3);
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storeFile(), SqliteDatabase::Mode::ReadOnly));
        SqliteStatement st = db.prepare(QStringLiteral("SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"));
        ASSERT_TRUE(st.step());
        EXPECT_TRUE(st.columnBlob(0).contains(StoreSchema::version.toUtf8())) << st.columnBlob(0).constData();
    }
    const QByteArray before = hashOf(storeFile());
    const Schema earlier(QStringLiteral("1.0.0"), StoreSchema::shared().entities());
    QString error;
    ModelContainer::Failure failure = ModelContainer::Failure::none;
    EXPECT_EQ(ModelContainer::open(earlier, storeFile(), &error, &failure), nullptr);
    EXPECT_EQ(failure, ModelContainer::Failure::newerVersion) << error.toStdString();
    EXPECT_EQ(hashOf(storeFile()), before);

    // This version still opens it, with every meeting.
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), 3u);
}

TEST_F(StoreRefusalTest, ColumnsOfAnOlderLayoutAreDroppedOnlyAfterACopyIsKept)
{
    writeLibrary(5);
    ASSERT_FALSE(DatabaseService::start());
    restart();
    // A store that needed no change gets no copy.
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("Halvora.store.backup-*")}).isEmpty());

    alter(kNewColumn + versionSql("0.9.0"));
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), 5u);
    restart();
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storeFile(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_FALSE(ModelContainer::tableColumns(db, QStringLiteral("ZTRANSCRIPTION")).contains(QStringLiteral("ZFUTURE")));
    const QStringList copies = QDir(dataFolder()).entryList({QStringLiteral("Halvora.store.backup-*")});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = dataFolder() + QLatin1Char('/') + copies[0];
    EXPECT_EQ(count(copy, QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZFUTURE LIKE 'wert %'")), 5);
    EXPECT_EQ(count(copy, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ZTRANSCRIPTION_ZFUTURE_INDEX'")), 1);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Store copy kept before dropping columns: ") + copies[0]));
}

TEST_F(StoreRefusalTest, TheStoreFileAloneHoldsTheLibraryAfterStartAndAtQuit)
{
    ASSERT_FALSE(DatabaseService::start());
    // The start-up repairs wrote the store's tables; they are in the file itself.
    EXPECT_LE(QFileInfo(storeFile() + QStringLiteral("-wal")).size(), 0);
    DatabaseService& db = DatabaseService::shared();
    for (int i = 0; i < 7; ++i)
        db.modelContext().insert(Transcription::create(QStringLiteral("M%1").arg(i), QDateTime::currentDateTimeUtc(), QStringLiteral("de")));
    db.save();
    DatabaseService::checkpoint();

    // Copying only "Halvora.store", as a user backing up the library would.
    const QString copy = TestEnvironment::home() + QStringLiteral("/copy/Halvora.store");
    QDir().mkpath(QFileInfo(copy).absolutePath());
    ASSERT_TRUE(QFile::copy(storeFile(), copy));
    EXPECT_EQ(count(copy, QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 7);
}

TEST_F(StoreRefusalTest, ReadOnlyFolderAndFullDiskAreNamedAndLeaveTheStoreUntouched)
{
    SmallDisk disk(dataFolder());
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    writeLibrary(20);
    const QByteArray before = hashOf(storeFile());

    ASSERT_TRUE(disk.remount(MS_RDONLY));
    auto error = DatabaseService::start();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("Der Datenordner %1 kann nicht beschrieben werden").arg(dataFolder()))) << error->toStdString();
    EXPECT_FALSE(error->contains(QStringLiteral("not a usable database")));
    restart();
    ASSERT_TRUE(disk.remount(0));
    EXPECT_EQ(hashOf(storeFile()), before);

    disk.fill();
    error = DatabaseService::start();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("ist voll"))) << error->toStdString();
    restart();
    EXPECT_EQ(hashOf(storeFile()), before);
    disk.release();
    EXPECT_EQ(count(storeFile(), QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 20);
}
