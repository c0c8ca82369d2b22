/*
 * Tests the store service against a real SQLite file: creation on first start, reload after a
 * restart, duplicate detection, fetch orders, and failures on opening and saving. Changes go
 * through the service and its model context, while a second raw connection reads the file to show
 * what was really written. The fixture only resets the service; each test calls start() itself,
 * because some must inspect or prepare the file beforehand. The log is the witness for outcomes
 * that no return value shows.
 */
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/DatabaseService.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
// The file the service is expected to use; tests open it directly, beside the service.
QString storeFile() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

// Reads through a connection of its own, so it sees what has been written to the file and not what
// is still pending in the context. A failed open or a query without a value gives -1, which no
// expected count can equal.
qint64 sqlCount(const QString& sql)
{
    SqliteDatabase db;
    if (!db.open(storeFile(), SqliteDatabase::Mode::ReadOnly))
        return -1;
    return db.scalarInt(sql).value_or(-1);
}

// A new process, as far as the store is concerned.
using StoreRestarts::restart;

class DatabaseServiceTest : public ::testing::Test {
protected:
    void TearDown() override { DatabaseService::resetForTesting(); }
};
}

TEST_F(DatabaseServiceTest, FirstStartCreatesTheStoreAndLogsItsLocation)
{
    // Has to hold before start(), otherwise the later existence check would prove nothing about
    // creation.
    ASSERT_FALSE(QFile::exists(storeFile()));
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(DatabaseService::databaseURL(), storeFile());
    EXPECT_TRUE(QFile::exists(storeFile()));
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storeFile(), SqliteDatabase::Mode::ReadOnly));
    SqliteStatement st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'Z%' ORDER BY name"));
    QStringList tables;
    while (st.step())
        tables << st.columnText(0);
    // Tests for presence only, so further tables starting with Z do not fail it.
    for (const char* t : {"ZCUSTOMER", "ZSTOREDPARTICIPANT", "ZTRANSCRIPTION", "ZSPEAKERMAPPING", "ZCUSTOMPROMPT", "ZPROMPTRESULT",
             "ZREJECTEDSUGGESTION", "Z_1TRANSCRIPTIONS"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [DatabaseService] Database location: ") + storeFile()));
    // The warning belongs to a normal start here: start() has succeeded all the same.
    EXPECT_TRUE(log.contains(QStringLiteral("[WARNING] [DatabaseService] Failed to set isExcludedFromBackup: ")));
    // A brand-new store is marked as migrated at once.
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("migration.customerRelationshipV24")), true);
}

TEST_F(DatabaseServiceTest, MeetingWithUtterancesSurvivesARestartAndDeletesItsMappingsOnly)
{
    ASSERT_FALSE(DatabaseService::start());
    {
        DatabaseService& db = DatabaseService::shared();
        auto acme = Customer::create(QStringLiteral("Acme"));
        db.modelContext().insert(acme);
        // Anna is never inserted explicitly. She reaches the store through her relations to the
        // customer and the meeting, and the count of one participant at the end depends on that.
        auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, acme.get());
        auto t = db.createTranscription(QStringLiteral("Weekly"), QDateTime::currentDateTimeUtc(), acme.get(), std::nullopt, QStringLiteral("de"));
        // Speakers appear in the order B, A, B, C, with B twice, so the reloaded list A, B, C
        // shows that labels are both unique and sorted.
        t->setUtterances({Utterance(QStringLiteral("B"), QStringLiteral("eins"), 0, 1), Utterance(QStringLiteral("A"), QStringLiteral("zwei"), 1, 2),
            Utterance(QStringLiteral("B"), QStringLiteral("drei"), 2, 3), Utterance(QStringLiteral("C"), QStringLiteral("vier"), 3, 4)});
        QList<SpeakerMapping*> mappings;
        // setSpeakerMappings() takes raw pointers, so these handles keep the new mappings alive
        // until they are saved.
        std::vector<std::shared_ptr<SpeakerMapping>> keep;
        for (const QString& label : t->detectedSpeakers()) {
            // The size is read before the push, which numbers the mappings 0, 1, 2. Only A gets a
            // person.
            keep.push_back(SpeakerMapping::create(label, qint64(keep.size()), label == QLatin1String("A") ? anna.get() : nullptr));
            mappings << keep.back().get();
        }
        t->setSpeakerMappings(mappings);
        t->setAttendees({anna.get()});
        db.save();
    }
    restart();
    ASSERT_FALSE(DatabaseService::start());
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(storeFile(), SqliteDatabase::Mode::ReadOnly));
        SqliteStatement st = raw.prepare(QStringLiteral("SELECT ZUTTERANCESDATA FROM ZTRANSCRIPTION"));
        ASSERT_TRUE(st.step());
        const QJsonDocument doc = QJsonDocument::fromJson(st.columnBlob(0));
        ASSERT_TRUE(doc.isArray());
        ASSERT_EQ(doc.array().size(), 4);
        // keys() returns the names sorted, so the comparison is independent of the order in the
        // file. It also fails on any extra key, which pins the stored format.
        EXPECT_EQ(doc.array().at(0).toObject().keys(),
            (QStringList{QStringLiteral("end"), QStringLiteral("speaker"), QStringLiteral("start"), QStringLiteral("text")}));
    }
    DatabaseService& db = DatabaseService::shared();
    const auto all = db.fetchAllTranscriptions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->detectedSpeakers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(all[0]->customer()->name(), QStringLiteral("Acme"));
    // Taken before the removal, so that the zero below means deleted and not never written.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 3);
    db.modelContext().remove(all[0].get());
    // The counts below read the file, so the removal has to be saved first. The mappings and the
    // link rows go with the meeting; the participant and the customer stay.
    db.save();
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSTOREDPARTICIPANT")), 1);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER")), 1);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 0);
}

TEST_F(DatabaseServiceTest, CreateTranscriptionReturnsTheRecordOfTheSameFileSavedWithinThirtySeconds)
{
    ManualClock clock;
    // From here time moves only through advance(), which makes the thirty-second window exact. The
    // scope has to outlive every call that reads the time.
    ManualClock::Scope scope(clock);
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    const QString folder = Paths::homeDir() + QStringLiteral("/Handy");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Montag")) && QDir().mkpath(folder + QStringLiteral("/Dienstag")));
    // True only if the file opened and took every byte. The file is closed when the lambda
    // returns, so its content is on disk before its identity is taken.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QString monday = folder + QStringLiteral("/Montag/Besprechung.mp3");
    const QString tuesday = folder + QStringLiteral("/Dienstag/Besprechung.mp3");
    ASSERT_TRUE(write(monday, "Montag") && write(tuesday, "Dienstag"));
    const QString link = folder + QStringLiteral("/Verweis.mp3");
    ASSERT_TRUE(QFile::link(monday, link));
    const QString hardLink = folder + QStringLiteral("/Zweitname.mp3");
    // QFile::link() makes a symbolic link on this platform, so a second name for the same file
    // needs the system call.
    ASSERT_EQ(::link(QFile::encodeName(monday).constData(), QFile::encodeName(hardLink).constData()), 0);

    auto x = Customer::create(QStringLiteral("X"));
    auto y = Customer::create(QStringLiteral("Y"));
    auto first = db.createTranscription(QStringLiteral("Besprechung"), clock.now(), nullptr, QList<Customer*>{x.get(), y.get()},
        QStringLiteral("de"), true, monday);
    EXPECT_EQ(first->customers().size(), 2);
    // A later call can recognise the recording only if the record carries its file and its
    // identity, so both are set before the rows run.
    first->setAudioURL(QUrl::fromLocalFile(monday));
    MeetingAudio::noteIdentity(*first, MeetingAudio::identityOf(monday).value_or(QString()));
    // 29 seconds: the rows all run inside the window, so only the file can decide between them.
    clock.advance(29000);

    // A second save of one recording gets its record, whatever its title;
    // a different file always gets its own, whatever the title.
    struct Row {
        const char* name;
        QString title;
        QString audio;
        bool same;
    };
    const Row rows[] = {
        {"the same file, another title", QStringLiteral("Kundentermin"), monday, true},
        {"the same file through a link", QStringLiteral("Besprechung"), link, true},
        {"the same file by a second name", QStringLiteral("Besprechung"), hardLink, true},
        {"another file of the same name and title", QStringLiteral("Besprechung"), tuesday, false},
        {"no file", QStringLiteral("Besprechung"), QString(), false},
        {"a file that does not exist", QStringLiteral("Besprechung"), folder + QStringLiteral("/fehlt.mp3"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto t = db.createTranscription(row.title, clock.now(), nullptr, std::nullopt, QStringLiteral("de"), true, row.audio);
        // Compares the handles, so a match means the very same object and not merely an equal
        // record.
        EXPECT_EQ(t == first, row.same);
        if (!row.same) {
            // A new record comes without an audio URL even though a path was passed; above, the
            // caller sets it on the first record. The record is then removed and saved, so that it
            // cannot influence the following rows or the count after the loop.
            EXPECT_FALSE(t->audioURL());
            db.modelContext().remove(t.get());
            ASSERT_TRUE(db.save());
        }
    }
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 1);
    // The message names the title passed in, not the "Besprechung" of the record that is returned.
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("[WARNING] [DatabaseService] Duplicate transcription detected for 'Kundentermin' - returning existing")));

    {
        // The same file written over in place with another recording is a
        // new one, not a second save of the first.
        QFile over(monday);
        // Truncating in place keeps both the path and the inode, so neither of them alone may
        // decide that a recording is the same.
        ASSERT_TRUE(over.open(QIODevice::ReadWrite | QIODevice::Truncate));
        over.write("Montag, neu aufgenommen");
        over.close();
        auto rewritten = db.createTranscription(QStringLiteral("Besprechung"), clock.now(), nullptr, std::nullopt, QStringLiteral("de"), true, monday);
        EXPECT_NE(rewritten, first);
        db.modelContext().remove(rewritten.get());
        ASSERT_TRUE(db.save());
    }

    // Without the guard, and after 30 seconds: records of their own.
    auto unguarded = db.createTranscription(QStringLiteral("Besprechung"), clock.now(), nullptr, std::nullopt, QStringLiteral("de"), false, monday);
    EXPECT_NE(unguarded, first);
    // Nothing is carried over from the first record, which has two customers.
    EXPECT_TRUE(unguarded->customers().isEmpty());
    // Brings the clock to 30 seconds after the first record and gives the next one a later date
    // than the unguarded one, so the order checked below is unambiguous.
    clock.advance(1000);
    auto later = db.createTranscription(QStringLiteral("Besprechung"), clock.now(), nullptr, std::nullopt, QStringLiteral("de"), true, monday);
    EXPECT_NE(later, first);
    // No save() was called since the last two records were made, so createTranscription() writes
    // its record to the file itself.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 3);
    const auto all = db.fetchAllTranscriptions();
    ASSERT_EQ(all.size(), 3u);
    // Newest first: the dates are 30, 29 and 0 seconds after the start.
    EXPECT_EQ(all.front(), later);
    EXPECT_EQ(all.back(), first);
}

TEST_F(DatabaseServiceTest, FetchesUseTheirFixedOrders)
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    // Inserted out of order and never saved; the fetch has to include pending objects as well.
    // Digits compare by value, so "Alpha 2" comes before "Alpha 10".
    for (const char* n : {"beta", "Alpha 10", "Alpha 2"})
        db.modelContext().insert(Customer::create(QString::fromUtf8(n)));
    const struct {
        const char* name;
        int usage;
    } people[] = {{"Zoe", 5}, {"bert 10", 1}, {"Bert 2", 1}, {"anna", 1}};
    for (const auto& p : people) {
        auto sp = StoredParticipant::create(QString::fromUtf8(p.name), std::nullopt, std::nullopt, nullptr);
        sp->setUsageCount(p.usage);
        db.modelContext().insert(sp);
    }
    QStringList names;
    for (const auto& c : db.fetchAllCustomers())
        names << c->name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha 2"), QStringLiteral("Alpha 10"), QStringLiteral("beta")}));
    names.clear();
    for (const auto& p : db.fetchAllParticipants())
        names << p->name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Zoe"), QStringLiteral("anna"), QStringLiteral("Bert 2"), QStringLiteral("bert 10")}));
}

TEST_F(DatabaseServiceTest, UnopenableStoreIsReportedInsteadOfRunning)
{
    // Has to be written before start() and to the same path as storeFile(), or a fresh store would
    // be created and no error would arise.
    TestEnvironment::writeFile(QStringLiteral(".local/share/Halvora/Halvora.store"), QByteArray(8192, 'x'));
    const auto error = DatabaseService::start();
    ASSERT_TRUE(error);
    // In the interface's language, with SQLite's words in the log only.
    EXPECT_TRUE(error->contains(QStringLiteral("Die Bibliotheksdatei %1 ist beschädigt.").arg(storeFile()))) << error->toStdString();
    EXPECT_FALSE(error->contains(QStringLiteral("not a database"))) << error->toStdString();
    EXPECT_FALSE(DatabaseService::isStarted());
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [DatabaseService] Could not initialize ModelContainer: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("file is not a database")));
    // No repair helps a file that is no database; it is refused as it is.
    EXPECT_FALSE(log.contains(QStringLiteral("- attempting junction table fix")));
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [DatabaseService] FATAL: Could not initialize ModelContainer: ")));
    // Read back byte for byte, to show that the failed start neither replaced nor altered the
    // file.
    QFile f(storeFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(8192, 'x'));
}

TEST_F(DatabaseServiceTest, SaveFailureIsLoggedNotThrown)
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(storeFile()));
        // The trigger is stored in the database, so it also applies to the service's own
        // connection and aborts each insert of a customer. The block closes this connection before
        // the save, so the trigger is what fails it and not a lock.
        ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TRIGGER nope BEFORE INSERT ON ZCUSTOMER BEGIN SELECT RAISE(ABORT, 'kaputt'); END")));
    }
    db.modelContext().insert(Customer::create(QStringLiteral("Acme")));
    db.save();
    // The failed save keeps the customer pending instead of dropping it.
    EXPECT_TRUE(db.modelContext().hasChanges());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[ERROR] [DatabaseService] Database save failed: ")));
}
