#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
QString storeFile() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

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
    for (const char* t : {"ZCUSTOMER", "ZSTOREDPARTICIPANT", "ZTRANSCRIPTION", "ZSPEAKERMAPPING", "ZCUSTOMPROMPT", "ZPROMPTRESULT",
             "ZREJECTEDSUGGESTION", "Z_1TRANSCRIPTIONS"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [DatabaseService] Database location: ") + storeFile()));
    EXPECT_TRUE(log.contains(QStringLiteral("[WARNING] [DatabaseService] Failed to set isExcludedFromBackup: ")));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("migration.customerRelationshipV24")), true);
}

TEST_F(DatabaseServiceTest, MeetingWithUtterancesSurvivesARestartAndDeletesItsMappingsOnly)
{
    ASSERT_FALSE(DatabaseService::start());
    {
        DatabaseService& db = DatabaseService::shared();
        auto acme = Customer::create(QStringLiteral("Acme"));
        db.modelContext().insert(acme);
        auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, acme.get());
        auto t = db.createTranscription(QStringLiteral("Weekly"), QDateTime::currentDateTimeUtc(), acme.get(), std::nullopt, QStringLiteral("de"));
        t->setUtterances({Utterance(QStringLiteral("B"), QStringLiteral("eins"), 0, 1), Utterance(QStringLiteral("A"), QStringLiteral("zwei"), 1, 2),
            Utterance(QStringLiteral("B"), QStringLiteral("drei"), 2, 3), Utterance(QStringLiteral("C"), QStringLiteral("vier"), 3, 4)});
        QList<SpeakerMapping*> mappings;
        std::vector<std::shared_ptr<SpeakerMapping>> keep;
        for (const QString& label : t->detectedSpeakers()) {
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
        EXPECT_EQ(doc.array().at(0).toObject().keys(),
            (QStringList{QStringLiteral("end"), QStringLiteral("speaker"), QStringLiteral("start"), QStringLiteral("text")}));
    }
    DatabaseService& db = DatabaseService::shared();
    const auto all = db.fetchAllTranscriptions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->detectedSpeakers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(all[0]->customer()->name(), QStringLiteral("Acme"));
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 3);
    db.modelContext().remove(all[0].get());
    db.save();
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSTOREDPARTICIPANT")), 1);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER")), 1);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 0);
}

TEST_F(DatabaseServiceTest, CreateTranscriptionGuardsAgainstDuplicatesForThirtySeconds)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    auto x = Customer::create(QStringLiteral("X"));
    auto y = Customer::create(QStringLiteral("Y"));
    auto first = db.createTranscription(QStringLiteral("Weekly"), clock.now(), nullptr, QList<Customer*>{x.get(), y.get()}, QStringLiteral("de"));
    EXPECT_EQ(first->customers().size(), 2);
    clock.advance(29000);
    auto second = db.createTranscription(QStringLiteral("Weekly"), clock.now(), nullptr, std::nullopt, QStringLiteral("de"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 1);
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("[WARNING] [DatabaseService] Duplicate transcription detected for 'Weekly' - returning existing")));
    auto other = db.createTranscription(QStringLiteral("weekly"), clock.now(), x.get(), QList<Customer*>{}, QStringLiteral("de"));
    EXPECT_NE(other, first);
    EXPECT_EQ(other->customers(), QList<Customer*>{x.get()});
    clock.advance(1000);
    auto later = db.createTranscription(QStringLiteral("Weekly"), clock.now(), nullptr, std::nullopt, QStringLiteral("de"));
    EXPECT_NE(later, first);
    EXPECT_TRUE(later->customers().isEmpty());
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 3);
    const auto all = db.fetchAllTranscriptions();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), later);
    EXPECT_EQ(all.back(), first);
}

TEST_F(DatabaseServiceTest, FetchesUseTheirFixedOrders)
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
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
        ASSERT_TRUE(raw.exec(QStringLiteral("CREATE TRIGGER nope BEFORE INSERT ON ZCUSTOMER BEGIN SELECT RAISE(ABORT, 'kaputt'); END")));
    }
    db.modelContext().insert(Customer::create(QStringLiteral("Acme")));
    db.save();
    EXPECT_TRUE(db.modelContext().hasChanges());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("[ERROR] [DatabaseService] Database save failed: ")));
}
