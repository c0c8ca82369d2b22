#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/PagePrefetch.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

// The meeting table keeps its large values behind every narrow column, so the
// library's start-up reads the narrow ones without walking overflow pages;
// stores written in the older order are rebuilt once, losing nothing.
namespace {
QString dataFolder() { return Paths::xdgDataHome() + QStringLiteral("/Halvora"); }
QString storeFile() { return dataFolder() + QStringLiteral("/Halvora.store"); }

constexpr int kMeetings = 40;
// At most the page that holds each row's start, and the tree above them; the
// large values alone take about 60 pages per meeting.
constexpr int kNarrowReadPages = kMeetings + 8;

QString longTranscript(int i) { return QStringLiteral("Transkript %1 ").arg(i) + QString(40000, QChar(u'ä')); }

using StoreRestarts::restart;

void writeLibrary()
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    for (int i = 0; i < kMeetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Termin %1").arg(i), QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addDays(i),
            QStringLiteral("de"));
        t->setTranscriptText(longTranscript(i));
        t->setRawTranscriptText(longTranscript(i));
        t->setUtterancesData(longTranscript(i).toUtf8());
        t->setSummary(QStringLiteral("Zusammenfassung %1").arg(i));
        t->setStatusRaw(QStringLiteral("complete"));
        db.modelContext().insert(t);
    }
    db.save();
    restart();
}

QStringList columns()
{
    SqliteDatabase db;
    db.open(storeFile(), SqliteDatabase::Mode::ReadOnly);
    return ModelContainer::tableColumns(db, QStringLiteral("ZTRANSCRIPTION"));
}

// The meeting table as earlier builds wrote it: every column in the order the
// attributes are declared, the transcripts among the narrow columns.
void rewriteInDeclarationOrder()
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storeFile()));
    QStringList order{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
    for (const AttributeDescription& a : Transcription::entityDescription().attributes)
        order << a.column();
    for (const QString& c : ModelContainer::tableColumns(db, QStringLiteral("ZTRANSCRIPTION")))
        if (!order.contains(c))
            order << c;
    QStringList defs;
    for (const QString& c : order)
        defs << (c == QLatin1String("Z_PK") ? QStringLiteral("Z_PK INTEGER PRIMARY KEY") : c);
    const QString cols = order.join(QStringLiteral(", "));
    ASSERT_TRUE(db.exec(QStringLiteral("BEGIN; CREATE TABLE OLD (%1); INSERT INTO OLD (%2) SELECT %2 FROM ZTRANSCRIPTION; DROP TABLE ZTRANSCRIPTION;"
                                       "ALTER TABLE OLD RENAME TO ZTRANSCRIPTION;"
                                       "CREATE INDEX ZTRANSCRIPTION_ZTITLE_INDEX ON ZTRANSCRIPTION (ZTITLE); COMMIT")
                            .arg(defs.join(QStringLiteral(", ")), cols)))
        << db.lastError().toStdString();
    ASSERT_FALSE(ModelContainer::narrowColumnsFirst(Transcription::entityDescription(), ModelContainer::tableColumns(db, QStringLiteral("ZTRANSCRIPTION"))));
}

// Pages a fresh connection reads from the file for the narrow columns of
// every meeting, as the start-up does.
int pagesForNarrowRead()
{
    SqliteDatabase db;
    db.open(storeFile(), SqliteDatabase::Mode::ReadOnly);
    SqliteStatement st = db.prepare(QStringLiteral("SELECT ZID, ZTITLE, ZLANGUAGE, ZSTATUSRAW, ZPROCESSEDAT FROM ZTRANSCRIPTION"));
    while (st.step()) { }
    int current = 0, highest = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

class StoreLayoutTest : public ::testing::Test {
protected:
    void TearDown() override { restart(); }
};
}

TEST_F(StoreLayoutTest, AnOlderRowLayoutIsRebuiltOnceWithEveryValueAndIndex)
{
    writeLibrary();
    rewriteInDeclarationOrder();
    const int pagesBefore = pagesForNarrowRead();

    ASSERT_FALSE(DatabaseService::start());
    const auto all = DatabaseService::shared().fetchAllTranscriptions();
    ASSERT_EQ(all.size(), size_t(kMeetings));
    for (const auto& t : all) {
        const int i = t->title().mid(7).toInt();
        EXPECT_EQ(t->transcriptText(), longTranscript(i));
        EXPECT_EQ(t->utterancesData(), longTranscript(i).toUtf8());
        EXPECT_EQ(t->summary(), QStringLiteral("Zusammenfassung %1").arg(i));
        EXPECT_EQ(t->statusRaw(), QStringLiteral("complete"));
    }
    restart();

    const QStringList after = columns();
    EXPECT_TRUE(ModelContainer::narrowColumnsFirst(Transcription::entityDescription(), after)) << after.join(u' ').toStdString();
    EXPECT_EQ(after.first(), QStringLiteral("Z_PK"));
    {
        SqliteDatabase db;
        db.open(storeFile(), SqliteDatabase::Mode::ReadOnly);
        EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ZTRANSCRIPTION_ZTITLE_INDEX'")), 1);
        // Z_PK still names the row, so links and mappings still find their meeting.
        EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE Z_PK = rowid")), kMeetings);
    }
    // The narrow columns no longer share pages with the transcripts.
    const int pagesAfter = pagesForNarrowRead();
    EXPECT_LT(pagesAfter * 10, pagesBefore) << pagesAfter << " vs " << pagesBefore;
    EXPECT_LE(pagesAfter, kNarrowReadPages);
    // The copy was kept only until the rebuild committed.
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("Halvora.store.backup-*")}).isEmpty());
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("Store table rebuilt with its large columns last: ZTRANSCRIPTION")), 1);

    // Once in order, a start rebuilds nothing.
    ASSERT_FALSE(DatabaseService::start());
    restart();
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("Store table rebuilt with its large columns last")), 1);
}

TEST_F(StoreLayoutTest, ANewStoreAndAColumnAddedLaterKeepTheLargeColumnsLast)
{
    writeLibrary();
    EXPECT_TRUE(ModelContainer::narrowColumnsFirst(Transcription::entityDescription(), columns()));
    EXPECT_LE(pagesForNarrowRead(), kNarrowReadPages);

    // A narrow column the file lacks is appended behind the large ones by
    // ALTER TABLE; the opening puts it in its place.
    qint64 meetings = 0;
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storeFile()));
        // Earlier versions kept no covering index, which would hold the column.
        ASSERT_TRUE(db.exec(QStringLiteral("DROP INDEX ZTRANSCRIPTION_NARROW; ALTER TABLE ZTRANSCRIPTION DROP COLUMN ZPROCESSEDAT")));
        // Earlier cases of this process may have left meetings of their own.
        meetings = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(0);
    }
    ASSERT_FALSE(DatabaseService::start());
    EXPECT_EQ(qint64(DatabaseService::shared().fetchAllTranscriptions().size()), meetings);
    restart();
    const QStringList after = columns();
    EXPECT_TRUE(after.contains(QStringLiteral("ZPROCESSEDAT")));
    EXPECT_TRUE(ModelContainer::narrowColumnsFirst(Transcription::entityDescription(), after)) << after.join(u' ').toStdString();
}

// Opening reads each meeting's narrow columns from the dense pages of the
// covering index, not from the page that holds the start of each 40 KB row.
TEST_F(StoreLayoutTest, OpeningReadsTheNarrowColumnsFromDensePages)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/pages.store");
    {
        auto container = ModelContainer::open(StoreSchema::shared(), path);
        ASSERT_TRUE(container);
        for (int i = 0; i < kMeetings; ++i) {
            auto t = Transcription::create(QStringLiteral("Termin %1").arg(i), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
            t->setTranscriptText(longTranscript(i));
            container->mainContext().insert(t);
        }
        ASSERT_TRUE(container->mainContext().save());
    }
    auto container = ModelContainer::open(StoreSchema::shared(), path);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->mainContext().fetch<Transcription>().size(), size_t(kMeetings));
    int pages = 0, highest = 0;
    sqlite3_db_status(container->database().handle(), SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 0);
    // One page per meeting before; the schema, the small tables and a few
    // index pages now.
    EXPECT_LT(pages, kMeetings / 2) << pages;
}

// A library of the layout before the covering index opens at once, its
// narrow columns read from the rows, every meeting with its own values; the
// index is left for after the window shows. Enough meetings (with the bar
// lowered) that the rows are read ahead on other threads and handed over in
// batches.
TEST_F(StoreLayoutTest, ALibraryWithoutTheCoveringIndexOpensWithoutBuildingIt)
{
    const QString path = TestEnvironment::home() + QStringLiteral("/uncovered.store");
    constexpr int kRows = 4500;
    const QDateTime first(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    {
        auto container = ModelContainer::open(StoreSchema::shared(), path);
        ASSERT_TRUE(container);
        for (int i = 0; i < kRows; ++i) {
            auto t = Transcription::create(QStringLiteral("Termin %1 – Übergabe").arg(i), first.addSecs(3600 * i), i % 3 ? QStringLiteral("de") : QStringLiteral("en"));
            t->setDuration(i);
            // Large enough that most rows start a page of their own.
            t->setTranscriptText(QString(1500, QChar(u'ß')) + QString::number(i));
            container->mainContext().insert(t);
        }
        ASSERT_TRUE(container->mainContext().save());
    }
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(path));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP INDEX ZTRANSCRIPTION_NARROW")));
    }
    const qint64 prefetchedBefore = PagePrefetch::pagesServed();
    const qint64 bar = ModelContext::setReadAheadFromRowsForTesting(4000);
    auto container = ModelContainer::open(StoreSchema::shared(), path);
    ModelContext::setReadAheadFromRowsForTesting(bar);
    ASSERT_TRUE(container);
    EXPECT_FALSE(ModelContainer::hasNarrowIndex(container->database(), Transcription::entityDescription()));
    const auto all = container->mainContext().fetch<Transcription>();
    ASSERT_EQ(all.size(), size_t(kRows));
    QSet<int> seen;
    for (const auto& t : all) {
        const int i = int(t->duration());
        seen.insert(i);
        EXPECT_EQ(t->primaryKey(), i + 1);
        EXPECT_EQ(t->title(), QStringLiteral("Termin %1 – Übergabe").arg(i));
        EXPECT_EQ(t->meetingDate(), first.addSecs(3600 * i));
        EXPECT_EQ(t->language(), i % 3 ? QStringLiteral("de") : QStringLiteral("en"));
        EXPECT_EQ(container->mainContext().find<Transcription>(t->id()).get(), t.get());
    }
    EXPECT_EQ(seen.size(), kRows);
    EXPECT_EQ(all.back()->transcriptText(), QString(1500, QChar(u'ß')) + QString::number(int(all.back()->duration())));
    // Read ahead on a machine with a core to spare.
    if (QThread::idealThreadCount() > 1)
        EXPECT_GT(PagePrefetch::pagesServed(), prefetchedBefore);
}

// The job column came with an update: a library from before it gets the
// column appended with the large values it sits behind, so the first start
// after the update neither copies nor rewrites the library, and a job kept
// in it reads back after a restart.
TEST_F(StoreLayoutTest, ALibraryFromBeforeTheJobColumnOpensWithoutARebuild)
{
    writeLibrary();
    qint64 meetings = 0;
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storeFile()));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP INDEX ZTRANSCRIPTION_NARROW; ALTER TABLE ZTRANSCRIPTION DROP COLUMN ZCLOUDJOBID")));
        meetings = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(0);
    }
    const qsizetype rebuiltBefore = TestEnvironment::readLog().count(QStringLiteral("Store table rebuilt"));
    ASSERT_FALSE(DatabaseService::start());
    const auto all = DatabaseService::shared().fetchAllTranscriptions();
    ASSERT_EQ(qint64(all.size()), meetings);
    EXPECT_FALSE(all.front()->cloudJobId());
    all.front()->setCloudJobId(QStringLiteral("job-7"));
    const QUuid kept = all.front()->id();
    ASSERT_TRUE(DatabaseService::shared().save());
    restart();
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("Store table rebuilt")), rebuiltBefore);
    EXPECT_TRUE(QDir(dataFolder()).entryList({QStringLiteral("Halvora.store.backup-*")}).isEmpty());
    EXPECT_EQ(columns().last().toStdString(), "ZCLOUDJOBID");
    EXPECT_TRUE(ModelContainer::narrowColumnsFirst(Transcription::entityDescription(), columns()));
    EXPECT_LE(pagesForNarrowRead(), kNarrowReadPages);

    ASSERT_FALSE(DatabaseService::start());
    const auto again = DatabaseService::shared().modelContext().find<Transcription>(kept);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cloudJobId(), QStringLiteral("job-7"));
}
