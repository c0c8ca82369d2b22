/*
 * Checks what the application's startup does to library and settings files that earlier runs or a
 * former product left behind. Nearly every test first puts files into a given state, through a
 * container of its own, raw SQL or stored settings, and then lets DatabaseService start on them.
 * The outcome is read from the log, from the stored settings and from the database file over a
 * separate connection, so a result that exists only in memory does not pass for a saved one. The
 * service and the settings are shared by the whole process, so a second run inside one test needs
 * restart() or resetForTesting() first, and the fixture resets the service after each test.
 */
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/attendees/AttendeeLegacyHarvest.h"
#include "services/store/DatabaseService.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>

#include <gtest/gtest.h>

namespace {
QString storeFile() { return Paths::dataDir() + QStringLiteral("/Halvora.store"); }

// Reads through a read-only connection of its own, so it sees what has reached the file and not
// what a context still holds. A failed open or a query without a value gives -1, which cannot be
// mistaken for an expected count of 0.
qint64 sqlCount(const QString& sql, const QString& file = storeFile())
{
    SqliteDatabase db;
    if (!db.open(file, SqliteDatabase::Mode::ReadOnly))
        return -1;
    return db.scalarInt(sql).value_or(-1);
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper: the
// test is marked as failed, but its next line still runs.
void exec(const QString& sql, const QString& file = storeFile())
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(file));
    ASSERT_TRUE(db.exec(sql)) << db.lastError().toStdString();
}

// Builds a store file in the current layout through a container of its own.
template <class Fn>
void buildStore(Fn&& fill, const QString& file = storeFile())
{
    // The former product's data folder need not exist yet when a test builds a store there.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The container is local, so it goes out of scope before the caller alters the file with
    // exec() or starts the service on it.
    auto store = ModelContainer::open(StoreSchema::shared(), file);
    ASSERT_TRUE(store);
    fill(store->mainContext());
    // Saves once for the whole callback, so the callbacks only insert and set values.
    ASSERT_TRUE(store->mainContext().save());
}

using StoreRestarts::restart;

// Hashes the whole content, so two equal results mean that the bytes stayed the same, whatever
// happened to the file's timestamps.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The beginnings of log lines that belong to one-time migrations. The second start on a home that
// is already migrated must write none of them.
const char* kMigrationLines[] = {"M4 P11 migration:", "M4 P13 migration:", "P66 migration:", "P73 migration:", "P71 migration:",
    "P77 migration:", "P77 repair:", "P78 processedAt migration:", "Migrations-Smoke"};

class StartupRepairsTest : public ::testing::Test {
protected:
    // The service is reached through shared(); without the reset, the next test would meet the
    // store this one opened.
    void TearDown() override { DatabaseService::resetForTesting(); }

    // Two meetings, three people; the people point at meetings through the
    // legacy column, as stores of the earlier layout did.
    void buildLegacyStore(bool dangling)
    {
        // Starts from the current layout and is aged afterwards: the SQL below adds the legacy
        // column by hand.
        buildStore([](ModelContext& ctx) {
            for (const char* t : {"Eins", "Zwei"})
                ctx.insert(Transcription::create(QString::fromUtf8(t), QDateTime::currentDateTimeUtc(), QStringLiteral("de")));
            for (const char* p : {"Anna", "Bert", "Cleo"})
                ctx.insert(StoredParticipant::create(QString::fromUtf8(p), std::nullopt, std::nullopt, nullptr));
        });
        // Counts on the new tables numbering their rows from 1. People 1 and 2 point at meeting 1,
        // and person 3 at meeting 2, which makes three links over two meetings. With dangling set,
        // person 3 points at 99, a key that neither of the two meetings has. Which name got which
        // key does not matter, as the tests only count.
        exec(QStringLiteral("ALTER TABLE ZSTOREDPARTICIPANT ADD COLUMN Z7ATTENDEES INTEGER;"
                            "UPDATE ZSTOREDPARTICIPANT SET Z7ATTENDEES = 1 WHERE Z_PK IN (1, 2);"
                            "UPDATE ZSTOREDPARTICIPANT SET Z7ATTENDEES = %1 WHERE Z_PK = 3;")
                 .arg(dangling ? 99 : 2));
    }
};
}

// Follows the three legacy links through the whole start: they are saved to the settings before
// the layout change drops their column, and written to the link table afterwards.
TEST_F(StartupRepairsTest, LegacyAttendeeLinksAreHarvestedAndRepairedAfterTheLayoutChange)
{
    buildLegacyStore(false);
    // A result that tests true ends the test here; the checks below make sense only after a start
    // that went through.
    ASSERT_FALSE(DatabaseService::start());
    const QString log = TestEnvironment::readLog();
    // The pairs are meeting 1 with two people and meeting 2 with one: 3 pairs, 2 different
    // meetings.
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [DatabaseService] P77 harvest: 3 Alt-Paare gesichert, 2 Transkripte\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("P77 Migrations-Smoke PASS: 2 Transcriptions (vorher == nachher)")));
    // Five migrations try themselves on a copy of the library first; adding
    // the job column does not copy it.
    EXPECT_EQ(log.count(QStringLiteral("Migrations-Smoke PASS")), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("cloudJobId migration: 2 Transcriptions")));
    // The repair adds as many attendees as pairs were harvested, so none was lost between the two
    // steps.
    EXPECT_TRUE(log.contains(QStringLiteral("P77 repair: 2 Transcriptions, 3 Anwesende ergaenzt")));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("migration.attendeesLegacyHarvestV1")), true);
    // The harvested pairs stay in the settings after the repair and can still be decoded.
    const auto pairs = AttendeeLegacyHarvest::decode(*UserDefaults::standard().data(QStringLiteral("migration.attendeesLegacyPairsV1")));
    ASSERT_TRUE(pairs);
    EXPECT_EQ(pairs->size(), 3);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_2ATTENDEDTRANSCRIPTIONS")), 3);
    // The legacy column must be gone from the table. This is why the harvest has to come before
    // the layout change: afterwards there is nothing left to read the links from.
    EXPECT_FALSE(ModelContainer::tableColumns([] {
        // Static because std::cref hands out only a reference: a plain local would be destroyed
        // when the lambda returns, before tableColumns() uses it.
        static SqliteDatabase db;
        db.open(storeFile(), SqliteDatabase::Mode::ReadOnly);
        return std::cref(db);
    }(), QStringLiteral("ZSTOREDPARTICIPANT")).contains(QStringLiteral("Z7ATTENDEES")));
    // No temporary copy is left behind.
    EXPECT_TRUE(QDir(Paths::tempDir()).entryList(QDir::Files).isEmpty());
}

// Three links are stored, but the one to meeting 99 finds no meeting, so 2 are read where 3 are
// expected. The harvest then counts as failed as a whole, while the start itself still goes
// through.
TEST_F(StartupRepairsTest, HarvestWithADanglingLinkFailsAndRetriesLater)
{
    buildLegacyStore(true);
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[ERROR] [DatabaseService] P77 harvest FAILED: erwartet 3, gelesen 2")));
    // The flag must not be set, or later starts would skip the harvest. A missing flag and a
    // stored false both pass.
    EXPECT_FALSE(UserDefaults::standard().boolValue(QStringLiteral("migration.attendeesLegacyHarvestV1")).value_or(false));
    // The temporary copy has to go on the failure path too.
    EXPECT_TRUE(QDir(Paths::tempDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(StartupRepairsTest, ForeignLinkTableIsBackedUpRebuiltAndRestored)
{
    // X is linked to both meetings and Y to the first, which makes 3 links. The customers are not
    // inserted by hand; they enter the store through the links of the inserted meetings, as the
    // fetch of two customers below shows.
    buildStore([](ModelContext& ctx) {
        auto x = Customer::create(QStringLiteral("X"));
        auto y = Customer::create(QStringLiteral("Y"));
        auto t1 = Transcription::create(QStringLiteral("Eins"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        auto t2 = Transcription::create(QStringLiteral("Zwei"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        ctx.insert(t1);
        ctx.insert(t2);
        t1->setCustomers({x.get(), y.get()});
        t2->setCustomers({x.get()});
    });
    // Rebuilds the link table under its old name with the same rows but other column names. The
    // links are all still there, yet the container cannot open the file with this table.
    exec(QStringLiteral("CREATE TABLE Z_1NEU (Z_1KUNDEN INTEGER, Z_3MEETINGS INTEGER);"
                        "INSERT INTO Z_1NEU SELECT Z_1CUSTOMERS, Z_3TRANSCRIPTIONS FROM Z_1TRANSCRIPTIONS;"
                        "DROP TABLE Z_1TRANSCRIPTIONS; ALTER TABLE Z_1NEU RENAME TO Z_1TRANSCRIPTIONS;"));
    ASSERT_FALSE(DatabaseService::start());
    const QString log = TestEnvironment::readLog();
    // The positions are kept, not just the presence, because the order matters: the open fails,
    // the rows are backed up and the table dropped, then the rows are put into the new table.
    const qsizetype failed = log.indexOf(QStringLiteral("[WARNING] [DatabaseService] ModelContainer init failed: "));
    const qsizetype backedUp = log.indexOf(
        QStringLiteral("[INFO] [DatabaseService] Migration fix: backed up 3 junction entries (cols: Z_1KUNDEN, Z_3MEETINGS), dropped Z_1TRANSCRIPTIONS"));
    const qsizetype restored = log.indexOf(
        QStringLiteral("[INFO] [DatabaseService] Migration fix: restored 3/3 junction entries (cols: Z_1CUSTOMERS, Z_3TRANSCRIPTIONS)"));
    ASSERT_GE(failed, 0);
    // Cuts the log down to the rest of this one line and checks its end, which leaves the error
    // text in the middle open.
    EXPECT_TRUE(log.mid(failed).section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral(" - attempting junction table fix")));
    // indexOf() gives -1 for a missing line. As failed is at least 0 here, a strictly greater
    // position proves both that the line exists and that it comes later.
    ASSERT_GT(backedUp, failed);
    ASSERT_GT(restored, backedUp);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 3);
    // After a complete restore no backup may remain, or the next start would find one again.
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("migration.junctionBackup")));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("migration.junctionColumns")));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("migration.junctionBackupUnrestored")));
    // The main context sees the restored links and keeps them on its next save.
    const auto customers = DatabaseService::shared().fetchAllCustomers();
    // The next checks rely on X coming first: X has two meetings, Y only one.
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_EQ(customers[0]->transcriptions().size(), 2);
    // The rename gives the save something to write. A context that had loaded the customers
    // without their links could wipe the restored rows here, so the count must still be 3
    // afterwards.
    customers[0]->setName(QStringLiteral("X2"));
    DatabaseService::shared().save();
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 3);
}

TEST_F(StartupRepairsTest, BackupRestoreParsesStrictlyAndKeepsWhatItCouldNotRestore)
{
    // An empty store is enough: the link table exists, and the restored pairs need no matching
    // customers or meetings.
    buildStore([](ModelContext&) {});
    // Of the five entries only "1,1" and "2,+2" are pairs of whole numbers. The empty entry, "1,x"
    // and the lone "5" are dropped while parsing and do not count towards the total, hence 2/2 and
    // not 2/5.
    UserDefaults::standard().setString(QStringLiteral("migration.junctionBackup"), QStringLiteral("1,1;;1,x;5;2,+2"));
    // Names that differ from the table's real columns: the log line below shows that the restore
    // goes by the table as it stands now.
    UserDefaults::standard().setString(QStringLiteral("migration.junctionColumns"), QStringLiteral("A,B"));
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Migration fix: restored 2/2 junction entries (cols: Z_1CUSTOMERS, Z_3TRANSCRIPTIONS)")));
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 2);
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("migration.junctionBackup")));
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("migration.junctionBackupUnrestored")));

    restart();
    // Makes the database refuse each insert into the link table, so the pairs parse well but
    // cannot be written.
    exec(QStringLiteral("CREATE TRIGGER nein BEFORE INSERT ON Z_1TRANSCRIPTIONS BEGIN SELECT RAISE(ABORT, 'nein'); END"));
    UserDefaults::standard().setString(QStringLiteral("migration.junctionBackup"), QStringLiteral("7,7;8,8"));
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Migration fix: restored 0/2 junction entries")));
    // Pairs that could not be written move to a key of their own in the same format, so the links
    // are not lost. The start goes through all the same.
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("migration.junctionBackupUnrestored")), QStringLiteral("7,7;8,8"));
}

// Six meetings are cut off: one each for converting, uploading and transcribing from the loop,
// plus the three special ones after it. Recording, analyzing and complete must stay as they are.
TEST_F(StartupRepairsTest, InterruptedMeetingsAreMarkedFailed)
{
    buildStore([](ModelContext& ctx) {
        // The title repeats the status, so that the checks after the start can tell from the title
        // which status a meeting had before.
        for (const char* s : {"converting", "uploading", "transcribing", "recording", "analyzing", "complete"}) {
            auto t = Transcription::create(QString::fromUtf8(s), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
            t->setStatusRaw(QString::fromUtf8(s));
            ctx.insert(t);
        }
        // A recording whose MP3 was still written: no file stands at its name.
        auto unwritten = Transcription::create(QStringLiteral("Probe"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        unwritten->setStatusRaw(QStringLiteral("converting"));
        unwritten->setAudioURL(QUrl::fromLocalFile(TestEnvironment::home() + QStringLiteral("/Aufnahmen/Probe.mp3")));
        ctx.insert(unwritten);
        // A job the backend had started when the run ended.
        auto started = Transcription::create(QStringLiteral("Gestartet"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        started->setStatusRaw(QStringLiteral("transcribing"));
        // The stored job id is what sets this meeting apart from the plain transcribing one in the
        // loop, and it leads to a different message.
        started->setCloudJobId(QStringLiteral("job-17"));
        ctx.insert(started);
        // A start sent whose answer had not come.
        auto unanswered = Transcription::create(QStringLiteral("Unbeantwortet"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        unanswered->setStatusRaw(QStringLiteral("uploading"));
        unanswered->setCloudStartUnanswered(true);
        ctx.insert(unanswered);
    });
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[WARNING] [DatabaseService] Cleaned up 6 stale transcription(s) from previous session")));
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions()) {
        // Both may already have cost money: one has a job id, the other a start without an answer.
        // Only two words of the message are checked, those for "possibly" and "charged", so its
        // wording may change around them.
        if (t->title() == QLatin1String("Gestartet") || t->title() == QLatin1String("Unbeantwortet")) {
            EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
            EXPECT_TRUE(t->errorMessage().value_or(QString()).contains(QString::fromUtf8("womöglich")))
                << t->errorMessage().value_or(QString()).toStdString();
            EXPECT_TRUE(t->errorMessage().value_or(QString()).contains(QString::fromUtf8("berechnet")))
                << t->errorMessage().value_or(QString()).toStdString();
            continue;
        }
        // Has the same status as the loop's converting meeting, but its audio path leads to no
        // file, so the message must speak of the missing recording instead of the unfinished
        // transcription.
        if (t->title() == QLatin1String("Probe")) {
            EXPECT_EQ(t->statusRaw(), QStringLiteral("failed"));
            EXPECT_EQ(t->errorMessage().value_or(QString()),
                QStringLiteral("Unterbrochen: Halvora wurde beendet, bevor die Aufnahme gespeichert war. Ihre Audiodatei fehlt."));
            continue;
        }
        // For a meeting that was not cut off, the expected status is its own title and the
        // expected error is empty.
        const bool stale = t->title() == QLatin1String("converting") || t->title() == QLatin1String("uploading") || t->title() == QLatin1String("transcribing");
        EXPECT_EQ(t->statusRaw(), stale ? QStringLiteral("failed") : t->title()) << t->title().toStdString();
        EXPECT_EQ(t->errorMessage().value_or(QString()), stale ? QStringLiteral("Unterbrochen: Halvora wurde beendet, bevor die Transkription fertig war.") : QString());
    }
    // Counts in the file itself, as the loop above saw only the objects in memory.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZSTATUSRAW = 'failed'")), 6);
}

// A large library's meetings wait until the window is up: the file says
// whether the last run cut one off, and only then are they read before it.
TEST_F(StartupRepairsTest, AnInterruptedMeetingIsFoundWhileTheMeetingsWaitToBeRead)
{
    // One interrupted meeting between two finished ones: the first start has one to repair, the
    // second none.
    buildStore([](ModelContext& ctx) {
        for (const char* s : {"complete", "uploading", "complete"}) {
            auto t = Transcription::create(QString::fromUtf8(s), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
            t->setStatusRaw(QString::fromUtf8(s));
            ctx.insert(t);
        }
    });
    // Lowers the row count from which reading is put off, so that three meetings are enough to
    // count as a large library. The call returns the previous value.
    const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    // The limit is shared by the whole process. The guard puts it back even when an ASSERT leaves
    // the test early.
    const auto back = qScopeGuard([bar] { ModelContext::setReadAfterOpeningFromRowsForTesting(bar); });
    const int meetings = Transcription::entityDescription().index;
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Cleaned up 1 stale transcription(s) from previous session")));
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZSTATUSRAW = 'failed'")), 1);

    restart();
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(DatabaseService::shared().modelContext().waitsToRead(meetings)) << "nothing was cut off: the meetings wait for the window";
    // The meetings can be counted although they still wait to be read.
    EXPECT_EQ(DatabaseService::shared().modelContext().fetchCount<Transcription>(), 3);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZSTATUSRAW = 'failed'")), 1);
}

// No store is built beforehand, so the first start creates the file. The migrations still run and
// log, each with a count of 0.
TEST_F(StartupRepairsTest, FreshHomeRunsEveryMigrationOnceAndSeedsTheTemplate)
{
    ASSERT_FALSE(DatabaseService::start());
    QString log = TestEnvironment::readLog();
    for (const char* line : {"M4 P11 migration: 0 participants now have profile fields v3.0; junction-table Z_1TRANSCRIPTIONS count = 0",
             "M4 P13 migration: 0 SpeakerMappings now have userLocked flag (default false)", "P66 migration: 0 Transcriptions, reviewItemsData non-nil: 0",
             "P73 migration: 0 Transcriptions, speakerAttributionUnreliable true: 0", "P71 migration: 0 Customers, aiContext non-nil: 0",
             "P77 migration: 0 Transcriptions, 0 mit Anwesenden, 0 Verknuepfungen", "P77 repair: 0 Transcriptions, 0 Anwesende ergaenzt",
             "P78 processedAt migration: 0 Transcriptions, markiert: 0", "Fresh install - no seed data, user creates own data via UI",
             "Seeded built-in CustomPrompt 'People-Profile-Template'"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // With no library in place there is nothing to try on a copy and nothing to harvest, so
    // neither step may leave a line.
    EXPECT_FALSE(log.contains(QStringLiteral("Migrations-Smoke")));
    EXPECT_FALSE(log.contains(QStringLiteral("P77 harvest")));
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("assemblyAI.defaultLanguage")), QStringLiteral("de"));
    const auto prompts = DatabaseService::shared().modelContext().fetch<CustomPrompt>();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0]->isBuiltIn());
    // Length, beginning and end together pin the seeded text without repeating it here; an edit to
    // the template has to update the number.
    EXPECT_EQ(prompts[0]->promptText().size(), 245);
    EXPECT_TRUE(prompts[0]->promptText().startsWith(QStringLiteral("# {Name}\n\n## Rolle & Kontext\n")));
    EXPECT_TRUE(prompts[0]->promptText().endsWith(QString::fromUtf8("## Notizen\n- Freitext für alles andere")));

    // Second start: every flag is set; only the every-start steps remain.
    prompts[0]->setIsBuiltIn(false);
    // Gives the store data of its own, so the second start takes the branch that skips the initial
    // setup.
    DatabaseService::shared().modelContext().insert(Customer::create(QStringLiteral("Acme")));
    DatabaseService::shared().save();
    restart();
    // The log goes on across both starts. Its length before the second one marks where to cut, or
    // the first start's migration lines would fail the checks below.
    qsizetype mark = TestEnvironment::readLog().size();
    ASSERT_FALSE(DatabaseService::start());
    log = TestEnvironment::readLog().mid(mark);
    for (const char* line : kMigrationLines)
        EXPECT_FALSE(log.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(log.contains(QStringLiteral("Database already has data, skipping initial setup")));
    // The first start had no file to harvest; the current layout has no legacy column.
    EXPECT_TRUE(log.contains(QStringLiteral("P77 harvest: 0 Alt-Paare gesichert, 0 Transkripte (keine Alt-Spalte)")));
    // The user's own prompt of that title does not count as the template.
    EXPECT_TRUE(log.contains(QStringLiteral("Seeded built-in CustomPrompt 'People-Profile-Template'")));
    // The prompt that lost its built-in mark and the newly seeded one.
    EXPECT_EQ(DatabaseService::shared().modelContext().fetchCount<CustomPrompt>(), 2);
}

// A fresh install transcribes in the language its user reads: with an English
// interface the meetings are not sent (and billed) as German. A choice that
// is already stored stays, whatever the interface.
TEST_F(StartupRepairsTest, AFreshInstallTranscribesInTheInterfaceLanguage)
{
    // A null stored value means that no choice has been made yet. Only then does the interface
    // language decide; "auto" counts as a choice like any other.
    const struct {
        const char* interface;
        const char* stored;
        const char* expected;
    } cases[] = {
        {"en", nullptr, "en"},
        {"de", nullptr, "de"},
        {"en", "de", "de"},
        {"de", "auto", "auto"},
        {"en", "auto", "auto"},
    };
    for (const auto& c : cases) {
        // The service is still running from the previous case; without this, start() would not
        // begin anew.
        restart();
        UserDefaults& d = UserDefaults::standard();
        LocalizationService::shared().setLanguage(QString::fromLatin1(c.interface));
        // The settings outlive a case, so a value from the one before must be removed. Otherwise
        // the "en" that the first case stores would count as a choice in the second, which expects
        // "de".
        if (c.stored)
            d.setString(SettingsKeys::assemblyAIDefaultLanguage, QString::fromLatin1(c.stored));
        else
            d.remove(SettingsKeys::assemblyAIDefaultLanguage);
        d.sync();
        ASSERT_FALSE(DatabaseService::start());
        DatabaseService::shared().save();
        // The check reads the file through a separate QSettings, so pending changes must be
        // written out first.
        UserDefaults::standard().sync();
        // As the next start reads it: from the settings file.
        const QSettings file(Paths::settingsFile(), QSettings::IniFormat);
        EXPECT_EQ(file.value(SettingsKeys::assemblyAIDefaultLanguage).toString(), QString::fromLatin1(c.expected))
            << c.interface << " " << (c.stored ? c.stored : "-");
    }
    // The language is shared by the whole process, and other tests here expect German texts and
    // "de" as the default.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST_F(StartupRepairsTest, ParticipantNamesAreSplitOnce)
{
    buildStore([](ModelContext& ctx) {
        // Both name parts are cleared, which makes this the record to be split: "Alpha Beta"
        // becomes "Alpha" and "Beta".
        auto a = StoredParticipant::create(QStringLiteral("Alpha Beta"), std::nullopt, std::nullopt, nullptr);
        a->setFirstName(QString());
        a->setLastName(QString());
        auto b = StoredParticipant::create(QStringLiteral("Gamma Delta"), std::nullopt, std::nullopt, nullptr);
        b->setFirstName(QString());
        // A last name that is already there protects the record: the first name stays empty
        // instead of becoming "Gamma".
        b->setLastName(QStringLiteral("Delta"));
        // A person without any name, which leaves the split nothing to work on; the start must
        // cope with it.
        auto c = StoredParticipant::create(QString(), std::nullopt, std::nullopt, nullptr);
        ctx.insert(a);
        ctx.insert(b);
        ctx.insert(c);
    });
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Migrated 2 participants: split name into firstName/lastName")));
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSTOREDPARTICIPANT WHERE ZFIRSTNAME = 'Alpha' AND ZLASTNAME = 'Beta'")), 1);
    // In SQL, = '' does not match NULL, so this also shows that the cleared first name is stored
    // as an empty text.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSTOREDPARTICIPANT WHERE ZFIRSTNAME = '' AND ZLASTNAME = 'Delta'")), 1);
}

TEST_F(StartupRepairsTest, FormerProductIsTakenOverOnceWithoutTouchingItsFilesOrSecrets)
{
    const QString formerStore = Paths::formerDataDir() + QStringLiteral("/Merowind.store");
    buildStore([](ModelContext& ctx) { ctx.insert(Customer::create(QStringLiteral("Alt GmbH"))); }, formerStore);
    // Moves the changes from the write-ahead log into the main file and empties the log. The hash
    // taken next then covers the customer as well.
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), formerStore);
    const QByteArray before = fileHash(formerStore);
    {
        // The block ends the life of the former settings object before the start reads that file.
        QDir().mkpath(QFileInfo(Paths::formerSettingsFile()).absolutePath());
        UserDefaults former(Paths::formerSettingsFile());
        former.setString(QStringLiteral("assemblyAI.apiKey"), QStringLiteral("geheim"));
        former.setString(QStringLiteral("openai.apiKey"), QStringLiteral("auch-geheim"));
        former.setBool(QStringLiteral("app.demoMode"), true);
        former.setString(QStringLiteral("obsidian.vaultPath"), QStringLiteral("/alt/vault"));
        former.setString(QStringLiteral("assemblyAI.defaultLanguage"), QStringLiteral("en"));
        former.sync();
    }
    // The user's own value for a key that the former settings hold too; the takeover must not
    // replace it.
    UserDefaults::standard().setString(QStringLiteral("obsidian.vaultPath"), QStringLiteral("/mein/vault"));
    UserDefaults::standard().sync();

    ASSERT_FALSE(DatabaseService::start());
    QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [DatabaseService] Migrated database from Merowind to Halvora")));
    // Of the five former settings, the two keys are left out and the vault path already has a
    // value here. That leaves demo mode and language.
    EXPECT_TRUE(log.contains(QStringLiteral("Migrated 2 UserDefaults from ")));
    EXPECT_EQ(fileHash(formerStore), before);
    EXPECT_EQ(DatabaseService::shared().fetchAllCustomers().size(), 1u);
    UserDefaults& d = UserDefaults::standard();
    EXPECT_EQ(d.boolValue(QStringLiteral("app.demoMode")), true);
    // The takeover has to come before the first-run default for the language: a default written
    // earlier would count as already set, and the former "en" would be passed over as the vault
    // path is.
    EXPECT_EQ(d.string(QStringLiteral("assemblyAI.defaultLanguage")), QStringLiteral("en"));
    EXPECT_EQ(d.string(QStringLiteral("obsidian.vaultPath")), QStringLiteral("/mein/vault"));
    EXPECT_FALSE(d.contains(QStringLiteral("assemblyAI.apiKey")));
    EXPECT_FALSE(d.contains(QStringLiteral("openai.apiKey")));
    // Searches the raw file, so a secret stored under some other name would be found too. The
    // first secret's text is part of the second's, so one search covers both.
    QFile settings(Paths::settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("geheim"));

    // Second start: the user's later choice stays; nothing is taken over again.
    d.setBool(QStringLiteral("app.demoMode"), false);
    // Leaves a gap on purpose: a repeated takeover would find the key missing, fill it from the
    // former settings and log it.
    d.remove(QStringLiteral("assemblyAI.defaultLanguage"));
    d.sync();
    restart();
    const qsizetype mark = TestEnvironment::readLog().size();
    ASSERT_FALSE(DatabaseService::start());
    log = TestEnvironment::readLog().mid(mark);
    // The bare word covers both the database line and the settings line.
    EXPECT_FALSE(log.contains(QStringLiteral("Migrated")));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("app.demoMode")), false);
}

TEST_F(StartupRepairsTest, FailedStoreTakeoverLeavesNothingHalfDoneAndRetries)
{
    const QString formerStore = Paths::formerDataDir() + QStringLiteral("/Merowind.store");
    buildStore([](ModelContext& ctx) { ctx.insert(Customer::create(QStringLiteral("Alt GmbH"))); }, formerStore);
    // A side file that cannot be copied makes the copy fail half-way.
    QFile::remove(formerStore + QStringLiteral("-shm"));
    // A folder in the place of the side file: the name exists, but it cannot be copied as a file.
    ASSERT_TRUE(QDir().mkpath(formerStore + QStringLiteral("-shm")));
    // Asking for the path is enough to set off the takeover; no start is needed.
    DatabaseService::databaseURL();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[ERROR] [DatabaseService] Database migration failed: ")));
    // A main file left without its side files would look like a complete library and keep the next
    // run from trying again.
    EXPECT_FALSE(QFile::exists(storeFile()));
    EXPECT_FALSE(QFile::exists(storeFile() + QStringLiteral("-wal")));
    // Hidden files are counted too, so a partial copy under another name would also show up.
    EXPECT_EQ(QDir(Paths::dataDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    QDir().rmdir(formerStore + QStringLiteral("-shm"));
    // Drops the service's state, so that the next call tries the takeover again as a new run
    // would.
    DatabaseService::resetForTesting();
    DatabaseService::databaseURL();
    // Works although the side file is now missing altogether: only one that exists and cannot be
    // copied stops the takeover.
    EXPECT_TRUE(QFile::exists(storeFile()));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Migrated database from Merowind to Halvora")));
}
