/*
 * Drives the SQLite-backed object store through one file and checks it from two sides. Model
 * objects are created, linked and saved through a container's main context; the result is then
 * read as raw rows over a separate connection or as objects through a newly opened container.
 * Blocks and lambdas end a container's life before such a reopening, so the values come from the
 * file and not from memory. The absolute row counts need a home that starts without a store, and a
 * context may be used only while its container lives.
 */
#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/RejectedSuggestion.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {
// The container and the raw SQLite connections share this path, so both look at the same file.
QString storePath() { return TestEnvironment::home() + QStringLiteral("/store/Test.store"); }

// The caller owns the container, and with it the context its objects live in. A null result means
// the store could not be opened; the reason is then in error, if one was passed.
std::unique_ptr<ModelContainer> openStore(QString* error = nullptr)
{
    // SQLite creates a missing file but not a missing directory.
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), storePath(), error);
}

// Reads over its own read-only connection, so it sees what has been committed and not what a
// context still holds unsaved. A failed open or a query without a value gives -1, which no COUNT
// can return, so a failure cannot pass for an expected 0.
qint64 sqlCount(const QString& sql)
{
    SqliteDatabase db;
    if (!db.open(storePath(), SqliteDatabase::Mode::ReadOnly))
        return -1;
    return db.scalarInt(sql).value_or(-1);
}

// Counts from a fixed UTC moment, so results do not depend on the machine's time zone: at(60) is
// 10:01:00 on the same day.
QDateTime at(int secs) { return QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC).addSecs(secs); }
}

TEST(ObjectStoreTest, CreatesTheLayoutOtherToolsRead)
{
    // The container is a temporary that is gone at the end of this statement: opening alone,
    // without a save, has to leave the whole layout in the file.
    ASSERT_TRUE(openStore());
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
    for (const char* t : {"ZCUSTOMER", "ZSTOREDPARTICIPANT", "ZTRANSCRIPTION", "ZSPEAKERMAPPING", "ZCUSTOMPROMPT", "ZPROMPTRESULT",
             "ZREJECTEDSUGGESTION", "Z_1TRANSCRIPTIONS", "Z_PRIMARYKEY", "Z_METADATA"})
        EXPECT_FALSE(ModelContainer::tableColumns(db, QLatin1String(t)).isEmpty()) << t;
    // A link table holds nothing but the two keys of a pair.
    EXPECT_EQ(ModelContainer::tableColumns(db, QStringLiteral("Z_1TRANSCRIPTIONS")).size(), 2);
    const QStringList cols = ModelContainer::tableColumns(db, QStringLiteral("ZTRANSCRIPTION"));
    for (const char* c : {"Z_PK", "Z_ENT", "Z_OPT", "ZID", "ZUTTERANCESDATA", "ZSTATUSRAW", "ZPROCESSEDAT", "ZSPEAKERATTRIBUTIONUNRELIABLE"})
        EXPECT_TRUE(cols.contains(QLatin1String(c))) << c;
    // A relation to one object is a column in the row that points, here the mapping's meeting.
    EXPECT_TRUE(ModelContainer::tableColumns(db, QStringLiteral("ZSPEAKERMAPPING")).contains(QStringLiteral("ZTRANSCRIPTION")));
    // One row per entity: the seven model tables listed above count, the link table and the two
    // bookkeeping tables do not.
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM Z_PRIMARYKEY")).value_or(0), 7);
    // The entity number is part of the stored format. Transcription's 3 also shows in the link
    // column Z_3TRANSCRIPTIONS used further down, so renumbering entities would no longer match
    // existing files.
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = 'RejectedSuggestion'")).value_or(0), 7);
    // WAL mode is recorded in the database file itself, so this second connection reports what the
    // container set.
    SqliteStatement mode = db.prepare(QStringLiteral("PRAGMA journal_mode"));
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), QStringLiteral("wal"));
}

TEST(ObjectStoreTest, SavedGraphReopensWithRelationsIdentityAndRawColumns)
{
    // The lambda ends the life of the first store and its objects; only the id leaves it, to
    // recognise the meeting after reopening.
    const QUuid meetingId = [] {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        auto acme = Customer::create(QStringLiteral("Acme"));
        auto beta = Customer::create(QStringLiteral("Beta"));
        ctx.insert(acme);
        ctx.insert(beta);
        auto anna = StoredParticipant::create(QStringLiteral("Anna Schmidt"), QStringLiteral("a@x.de"), std::nullopt, acme.get());
        ctx.insert(anna);
        auto t = Transcription::create(QStringLiteral("Weekly"), at(0), QStringLiteral("de"));
        // These links are made while the meeting is in no context yet, so inserting it later has
        // to take them along.
        t->setCustomers({acme.get(), beta.get()});
        t->setAttendees({anna.get()});
        auto m = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
        t->setSpeakerMappings({m.get()});
        t->setUtterances({Utterance(QStringLiteral("B"), QStringLiteral("hallo"), 0, 1.5), Utterance(QStringLiteral("A"), QStringLiteral("ja"), 1.5, 2),
            Utterance(QStringLiteral("B"), QStringLiteral("gut"), 2, 3), Utterance(QStringLiteral("C"), QStringLiteral("ok"), 3, 4)});
        ctx.insert(t); // the mapping comes along with its meeting
        QString error;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a lambda that returns a QUuid.
        EXPECT_TRUE(ctx.save(&error)) << error.toStdString();
        EXPECT_EQ(m->modelContext(), &ctx);
        return t->id();
    }();

    // One row per pair: two companies give two rows here, the single attendee gives one row in the
    // next table.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 2);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_2ATTENDEDTRANSCRIPTIONS")), 1);
    // The id is stored as its 16 raw bytes; as text it would be at least 32 characters long.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT length(ZID) FROM ZTRANSCRIPTION")), 16);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING WHERE ZTRANSCRIPTION IS NOT NULL AND ZPARTICIPANT IS NOT NULL")), 1);
    // The column holds Unix seconds less 978307200. For at(0) that is 1767607200 - 978307200 =
    // 789300000.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION WHERE ZMEETINGDATE = %1").arg(at(0).toSecsSinceEpoch() - 978307200)), 1);

    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto all = ctx.fetch<Transcription>();
    ASSERT_EQ(all.size(), 1u);
    Transcription* t = all.front().get();
    EXPECT_EQ(t->id(), meetingId);
    EXPECT_EQ(t->meetingDate(), at(0));
    // The utterances were saved in the order B, A, B, C: the list names each speaker once and
    // sorted, not by first appearance.
    EXPECT_EQ(t->detectedSpeakers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(t->customers().size(), 2);
    // Fatal, because front() on an empty list is undefined.
    ASSERT_EQ(t->attendees().size(), 1);
    StoredParticipant* anna = t->attendees().front();
    // Only the meeting's side was set before saving; the person's side has to follow from the same
    // link row.
    EXPECT_EQ(anna->attendedTranscriptions(), QList<Transcription*>{t});
    ASSERT_EQ(t->speakerMappings().size(), 1);
    EXPECT_EQ(t->speakerMappings().front()->participant(), anna);
    EXPECT_EQ(anna->customer()->name(), QStringLiteral("Acme"));
    EXPECT_EQ(anna->customer()->participants(), QList<StoredParticipant*>{anna});
    // Identity map: one object per row.
    EXPECT_EQ(ctx.fetch<StoredParticipant>().front().get(), anna);
}

TEST(ObjectStoreTest, DeleteRulesCascadeNullifyAndKeepDeletedObjectsUsable)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(QStringLiteral("Acme"));
    auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, acme.get());
    auto t = Transcription::create(QStringLiteral("Weekly"), at(0), QStringLiteral("de"));
    auto prompt = CustomPrompt::create(QStringLiteral("P"), QStringLiteral("Text"), false);
    // Only the meeting and the result are inserted by hand. Acme, Anna, both mappings and the
    // rejected suggestion enter the context through their links to objects already in it, as the
    // counts after the saves show.
    ctx.insert(t);
    t->setCustomer(acme.get());
    t->setAttendees({anna.get()});
    auto m1 = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    auto m2 = SpeakerMapping::create(QStringLiteral("B"), 1, nullptr);
    t->setSpeakerMappings({m1.get(), m2.get()});
    // The suggestion holds the meeting's id as a plain value but the person as a relation, so its
    // cascade is tested further down by deleting Anna.
    auto rejected = RejectedSuggestion::create(QStringLiteral("abc"), t->id(), anna.get());
    auto result = PromptResult::create(QStringLiteral("Antwort"), t.get(), prompt.get());
    ctx.insert(result);
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(ctx.fetchCount<SpeakerMapping>(), 2);
    EXPECT_EQ(rejected->modelContext(), &ctx);

    int changed = 0;
    // How many signals one deletion sends is left open; the test asks for at least one.
    QObject::connect(&ctx, &ModelContext::changed, [&] { ++changed; });
    // The local shared pointers keep the meeting and its mappings alive past the removal, so their
    // state can still be read below.
    ctx.remove(t.get());
    EXPECT_GE(changed, 1);
    // Queries see the deletion before it is saved.
    EXPECT_EQ(ctx.fetchCount<Transcription>(), 0);
    EXPECT_EQ(ctx.fetchCount<SpeakerMapping>(), 0);
    EXPECT_TRUE(t->isDeleted());
    EXPECT_TRUE(m1->isDeleted());
    EXPECT_EQ(t->title(), QStringLiteral("Weekly"));
    // The other ends drop the deleted meeting at once, before the save, so no list still leads to
    // it.
    EXPECT_TRUE(acme->transcriptions().isEmpty());
    EXPECT_TRUE(anna->attendedTranscriptions().isEmpty());
    EXPECT_TRUE(anna->speakerMappings().isEmpty());
    // The result outlives its meeting: that relation is set to null while the one to the prompt
    // stays as it was.
    EXPECT_EQ(result->transcription(), nullptr);
    EXPECT_EQ(result->prompt(), prompt.get());
    // A setter on a deleted object leaves the old value in place and writes a log line instead of
    // failing.
    t->setTitle(QStringLiteral("Neu"));
    EXPECT_EQ(t->title(), QStringLiteral("Weekly"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Ignored change of title on deleted Transcription")));
    ASSERT_TRUE(ctx.save());

    // The save removes the meeting's own row, its two mappings by cascade and its link pair. The
    // company and the person are only linked to it, so their rows stay.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")), 0);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER")), 1);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSTOREDPARTICIPANT")), 1);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZPROMPTRESULT WHERE ZTRANSCRIPTION IS NULL")), 1);

    // Deleting a person nullifies mappings and cascades to rejected suggestions.
    auto t2 = Transcription::create(QStringLiteral("Zwei"), at(0), QStringLiteral("de"));
    ctx.insert(t2);
    auto m3 = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    // Linked from the mapping's side this time; the meeting's own list has to show it too, as
    // checked after Anna is gone.
    m3->setTranscription(t2.get());
    ctx.remove(anna.get());
    EXPECT_TRUE(rejected->isDeleted());
    EXPECT_FALSE(m3->isDeleted());
    EXPECT_EQ(m3->participant(), nullptr);
    EXPECT_EQ(t2->speakerMappings(), QList<SpeakerMapping*>{m3.get()});
    EXPECT_TRUE(acme->participants().isEmpty());
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZREJECTEDSUGGESTION")), 0);
}

namespace {
// Two meetings and two people: "Eins" maps A to Anna and B to Ben, "Zwei"
// maps A to Anna. Speaker mappings are read per meeting or person on demand.
void saveTwoMeetingsWithMappings()
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    auto ben = StoredParticipant::create(QStringLiteral("Ben"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    ctx.insert(ben);
    auto eins = Transcription::create(QStringLiteral("Eins"), at(0), QStringLiteral("de"));
    auto zwei = Transcription::create(QStringLiteral("Zwei"), at(60), QStringLiteral("de"));
    auto a1 = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    auto b1 = SpeakerMapping::create(QStringLiteral("B"), 1, ben.get());
    auto a2 = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    // Insertion order matters to the readers of this library: they expect the rows as A of Eins, B
    // of Eins, A of Zwei.
    eins->setSpeakerMappings({a1.get(), b1.get()});
    zwei->setSpeakerMappings({a2.get()});
    ctx.insert(eins);
    ctx.insert(zwei);
    // A fatal assertion leaves only this helper, not the test that called it; a failed save
    // therefore shows again in the checks that follow.
    ASSERT_TRUE(ctx.save());
}

// A newly opened store whose context has loaded nothing through the test yet. Leaving the
// enclosing block closes it, so each block starts again from what the file holds.
struct Reopened {
    std::unique_ptr<ModelContainer> store = openStore();
    // Must stay below store: members are initialised in the order they are declared, and this
    // reference comes out of the container.
    ModelContext& ctx = store->mainContext();
    // Looks through the fetched objects for the first with this name, or null if there is none.
    // Meetings are compared by title because they are named that way; if constexpr keeps the other
    // branch from being compiled for them. The pointer is borrowed from the context and must not
    // be used after the Reopened is gone.
    template <class T>
    T* named(const QString& name)
    {
        for (const auto& o : ctx.fetch<T>())
            if constexpr (std::is_same_v<T, Transcription>) {
                if (o->title() == name)
                    return o.get();
            } else if (o->name() == name) {
                return o.get();
            }
        return nullptr;
    }
};

// Turns mappings into text such as "A@Eins", or "A@-" without a meeting. The order is kept, so
// comparing the result checks order as well as content.
QStringList labelsOf(const QList<SpeakerMapping*>& list)
{
    QStringList out;
    for (SpeakerMapping* m : list)
        out << m->speakerLabel() + QLatin1Char('@') + (m->transcription() ? m->transcription()->title() : QStringLiteral("-"));
    return out;
}
}

TEST(ObjectStoreTest, SpeakerMappingsReadOnDemandFromEitherSideShareOneObjectPerRow)
{
    saveTwoMeetingsWithMappings();
    {
        Reopened r;
        Transcription* eins = r.named<Transcription>(QStringLiteral("Eins"));
        StoredParticipant* anna = r.named<StoredParticipant>(QStringLiteral("Anna"));
        // The meeting's side is read first, so the row A@Eins is already in memory when Anna's
        // list asks for it.
        const QList<SpeakerMapping*> ofEins = eins->speakerMappings();
        EXPECT_EQ(labelsOf(ofEins), (QStringList{QStringLiteral("A@Eins"), QStringLiteral("B@Eins")}));
        EXPECT_EQ(ofEins[1]->participant()->name(), QStringLiteral("Ben"));
        // The person's list, read later, holds the same object for the shared row, in store order.
        const QList<SpeakerMapping*> ofAnna = anna->speakerMappings();
        EXPECT_EQ(labelsOf(ofAnna), (QStringList{QStringLiteral("A@Eins"), QStringLiteral("A@Zwei")}));
        EXPECT_EQ(ofAnna[0], ofEins[0]);
        EXPECT_EQ(r.ctx.find<SpeakerMapping>(ofEins[1]->id()).get(), ofEins[1]);
        // Three rows, although A@Eins was reached from both sides: loading it twice must not count
        // it twice.
        EXPECT_EQ(r.ctx.fetchCount<SpeakerMapping>(), 3);
    }
    {
        // A fetch of every mapping first completes the lists it passes.
        Reopened r;
        const auto all = r.ctx.fetch<SpeakerMapping>();
        EXPECT_EQ(labelsOf({all[0].get(), all[1].get(), all[2].get()}),
            (QStringList{QStringLiteral("A@Eins"), QStringLiteral("B@Eins"), QStringLiteral("A@Zwei")}));
        EXPECT_EQ(r.named<StoredParticipant>(QStringLiteral("Anna"))->speakerMappings(), (QList<SpeakerMapping*>{all[0].get(), all[2].get()}));
        EXPECT_EQ(r.named<Transcription>(QStringLiteral("Zwei"))->speakerMappings(), QList<SpeakerMapping*>{all[2].get()});
    }
}

TEST(ObjectStoreTest, ChangesMadeBeforeSpeakerMappingsAreReadHoldWhenTheyAre)
{
    saveTwoMeetingsWithMappings();
    {
        // A mapping moved to another person in memory leaves the old person's list unread from the file.
        Reopened r;
        // This reads Zwei's list alone. The lists of Anna and Ben are first asked for after the
        // change below.
        SpeakerMapping* a2 = r.named<Transcription>(QStringLiteral("Zwei"))->speakerMappings().front();
        StoredParticipant* ben = r.named<StoredParticipant>(QStringLiteral("Ben"));
        a2->setParticipant(ben);
        // The file still gives Anna two rows, A@Eins and A@Zwei. The unsaved move has to win over
        // the file, which leaves one.
        EXPECT_EQ(labelsOf(r.named<StoredParticipant>(QStringLiteral("Anna"))->speakerMappings()), QStringList{QStringLiteral("A@Eins")});
        // Ben's stored row comes first, then the mapping that moved to him.
        EXPECT_EQ(labelsOf(ben->speakerMappings()), (QStringList{QStringLiteral("B@Eins"), QStringLiteral("A@Zwei")}));
        // A new mapping takes a key no row of the file holds.
        auto c2 = SpeakerMapping::create(QStringLiteral("C"), 1, ben);
        c2->setTranscription(r.named<Transcription>(QStringLiteral("Zwei")));
        EXPECT_EQ(labelsOf(r.named<Transcription>(QStringLiteral("Zwei"))->speakerMappings()), (QStringList{QStringLiteral("A@Zwei"), QStringLiteral("C@Zwei")}));
        QString error;
        ASSERT_TRUE(r.ctx.save(&error)) << error.toStdString();
    }
    // Three rows from the saved library plus the new C.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 4);
    // Ben now has B of Eins, the moved A of Zwei and the new C.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING m JOIN ZSTOREDPARTICIPANT p ON m.ZPARTICIPANT = p.Z_PK WHERE p.ZNAME = 'Ben'")), 3);
    {
        // Deleting a meeting whose mappings were never read deletes them;
        // a fetch before the save does not bring them back.
        Reopened r;
        r.ctx.remove(r.named<Transcription>(QStringLiteral("Eins")));
        // Eins had two of the four mappings, so two remain, although the file still holds four
        // until the save.
        EXPECT_EQ(r.ctx.fetchCount<SpeakerMapping>(), 2);
        EXPECT_EQ(labelsOf(r.named<StoredParticipant>(QStringLiteral("Ben"))->speakerMappings()), (QStringList{QStringLiteral("A@Zwei"), QStringLiteral("C@Zwei")}));
        // A@Eins was the last mapping Anna had left.
        EXPECT_TRUE(r.named<StoredParticipant>(QStringLiteral("Anna"))->speakerMappings().isEmpty());
        ASSERT_TRUE(r.ctx.save());
    }
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING")), 2);
    {
        // Deleting a person nullifies the mappings of meetings not read yet.
        Reopened r;
        r.ctx.remove(r.named<StoredParticipant>(QStringLiteral("Ben")));
        ASSERT_TRUE(r.ctx.save());
        // The mappings stay with their meeting; only their person is taken away, as the raw count
        // below confirms.
        EXPECT_EQ(labelsOf(r.named<Transcription>(QStringLiteral("Zwei"))->speakerMappings()), (QStringList{QStringLiteral("A@Zwei"), QStringLiteral("C@Zwei")}));
    }
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING WHERE ZPARTICIPANT IS NULL")), 2);
}

TEST(ObjectStoreTest, SaveWritesOnlyChangedRowsAndLoadsLargeValuesLazily)
{
    {
        auto store = openStore();
        for (int i = 0; i < 3; ++i) {
            auto t = Transcription::create(QStringLiteral("M%1").arg(i), at(i), QStringLiteral("de"));
            // Each text differs by its number, so reading the wrong row's value would show.
            t->setRawTranscriptText(QStringLiteral("roh %1").arg(i));
            store->mainContext().insert(t);
        }
        ASSERT_TRUE(store->mainContext().save());
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    int saved = 0;
    QObject::connect(&ctx, &ModelContext::didSave, [&] { ++saved; });
    // Sorting by title fixes the positions: all[1] is M1, whatever order the rows come in.
    auto all = ctx.fetch<Transcription>({}, [](const Transcription& a, const Transcription& b) { return a.title() < b.title(); });
    EXPECT_EQ(all[1]->rawTranscriptText(), QStringLiteral("roh 1"));
    all[1]->setSummary(QStringLiteral("kurz"));
    // Set twice on purpose: the repeated value must not lead to a second write or a second
    // didSave.
    all[1]->setSummary(QStringLiteral("kurz"));
    EXPECT_TRUE(ctx.hasChanges());
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(ctx.hasChanges());
    // Z_OPT starts at 1 and goes up with each write of the row. With one of three rows changed the
    // sum is 1 + 2 + 1 = 4; rewriting all three would give 6.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT SUM(Z_OPT) FROM ZTRANSCRIPTION")), 4);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT Z_OPT FROM ZTRANSCRIPTION WHERE ZSUMMARY = 'kurz'")), 2);
    // Saving without changes writes nothing and announces nothing.
    ASSERT_TRUE(ctx.save());
    EXPECT_EQ(saved, 1);
}

TEST(ObjectStoreTest, AutosaveRunsShortlyAfterAChange)
{
    ManualClock clock;
    // Installed before the store is opened, so the autosave delay runs on this clock and the test
    // need not wait.
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    ctx.setAutosaveEnabled(true);
    ctx.insert(Customer::create(QStringLiteral("Acme")));
    clock.advance(500);
    // Opening has already created the table, so 0 means that nothing was saved yet; an unreadable
    // store would give -1.
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER")), 0);
    // 1100 in total since the insert: the delay has to lie above 500 and no higher than that.
    clock.advance(600);
    EXPECT_EQ(sqlCount(QStringLiteral("SELECT COUNT(*) FROM ZCUSTOMER")), 1);
    EXPECT_FALSE(ctx.hasChanges());
}

TEST(ObjectStoreTest, OpeningAdaptsOlderFilesAndRefusesForeignLinkTables)
{
    // The older file is made by hand, without openStore(), so the directory has to be created
    // here.
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadWriteCreate));
        // A participant table that lacks most of today's columns and has one the schema does not
        // know, with an index on it. SQLite refuses to drop an indexed column, so adapting the
        // file has to remove the index first.
        ASSERT_TRUE(db.exec(QStringLiteral(
            "CREATE TABLE ZSTOREDPARTICIPANT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZID BLOB, ZNAME VARCHAR, Z7ATTENDEES INTEGER);"
            "CREATE INDEX ZSTOREDPARTICIPANT_Z7ATTENDEES_INDEX ON ZSTOREDPARTICIPANT (Z7ATTENDEES);"
            "INSERT INTO ZSTOREDPARTICIPANT VALUES (1, 2, 1, X'00112233445566778899AABBCCDDEEFF', 'Anna', 5);")));
    }
    {
        QString error;
        auto store = openStore(&error);
        ASSERT_TRUE(store) << error.toStdString();
        auto people = store->mainContext().fetch<StoredParticipant>();
        ASSERT_EQ(people.size(), 1u);
        EXPECT_EQ(people[0]->name(), QStringLiteral("Anna"));
        // Columns the old table did not have read as empty or false, not as an error.
        EXPECT_EQ(people[0]->firstName(), QString());
        EXPECT_FALSE(people[0]->isSuperuser());
        EXPECT_EQ(people[0]->customVocabulary(), QStringList());
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
        const QStringList cols = ModelContainer::tableColumns(db, QStringLiteral("ZSTOREDPARTICIPANT"));
        // Adapting goes both ways: the unknown column is gone and a missing one has been added,
        // while Anna's row survived.
        EXPECT_FALSE(cols.contains(QStringLiteral("Z7ATTENDEES")));
        EXPECT_TRUE(cols.contains(QStringLiteral("ZPROFILEMARKDOWN")));
    }
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath()));
        // The second column carries entity number 4 where this schema has 3. Such a table is not
        // adapted: opening fails and the error names it.
        ASSERT_TRUE(db.exec(QStringLiteral("DROP TABLE Z_1TRANSCRIPTIONS; CREATE TABLE Z_1TRANSCRIPTIONS (Z_1CUSTOMERS INTEGER, Z_4TRANSCRIPTIONS INTEGER)")));
    }
    QString error;
    EXPECT_FALSE(openStore(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("Z_1TRANSCRIPTIONS"))) << error.toStdString();
}

TEST(ObjectStoreTest, GarbageFileFailsToOpenWithAnError)
{
    // The path is relative to the home and has to match storePath(). A block of x lacks the header
    // every SQLite file starts with, so it cannot be taken for an empty store.
    TestEnvironment::writeFile(QStringLiteral("store/Test.store"), QByteArray(4096, 'x'));
    QString error;
    EXPECT_FALSE(openStore(&error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ObjectStoreTest, DeletedRecordKeepsItsLargeValuesForItsHolders)
{
    {
        auto store = openStore();
        auto t = Transcription::create(QStringLiteral("Weekly"), at(0), QStringLiteral("de"));
        t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("hallo"), 0, 1)});
        store->mainContext().insert(t);
        ASSERT_TRUE(store->mainContext().save());
    }
    // Declared outside the block so that it outlives the container.
    std::shared_ptr<Transcription> held;
    {
        auto store = openStore();
        held = store->mainContext().fetch<Transcription>().front();
        // The utterances have not been read at this point, so they have to reach the object before
        // the store closes; afterwards there is nothing to load them from.
        store->mainContext().remove(held.get());
        EXPECT_EQ(held->modelContext(), nullptr);
        ASSERT_TRUE(store->mainContext().save());
    }
    // The job that held it can still read it after the store is gone.
    EXPECT_EQ(held->utterances().size(), 1);
    EXPECT_EQ(held->detectedSpeakers(), QStringList{QStringLiteral("A")});
}

// A link table made elsewhere without its key may hold a pair twice: each
// side still lists the other once, in the order the rows first name them.
TEST(ObjectStoreTest, LinkTableWithoutItsKeyListsEachPairOnce)
{
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        auto acme = Customer::create(QStringLiteral("Acme"));
        auto beta = Customer::create(QStringLiteral("Beta"));
        ctx.insert(acme);
        ctx.insert(beta);
        auto t = Transcription::create(QStringLiteral("Weekly"), at(0), QStringLiteral("de"));
        t->setCustomers({acme.get(), beta.get()});
        ctx.insert(t);
        ASSERT_TRUE(ctx.save());
    }
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath()));
        // Copies both pairs twice into a table without a key, which gives four rows: Acme, Beta,
        // Acme, Beta. The column names stay those of the schema, because opening refuses a link
        // table with others.
        ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE keyless (Z_1CUSTOMERS INTEGER NOT NULL, Z_3TRANSCRIPTIONS INTEGER NOT NULL); "
                                           "INSERT INTO keyless SELECT * FROM Z_1TRANSCRIPTIONS ORDER BY rowid; "
                                           "INSERT INTO keyless SELECT * FROM Z_1TRANSCRIPTIONS ORDER BY rowid; "
                                           "DROP TABLE Z_1TRANSCRIPTIONS; ALTER TABLE keyless RENAME TO Z_1TRANSCRIPTIONS")));
    }
    auto store = openStore();
    auto meetings = store->mainContext().fetch<Transcription>();
    ASSERT_EQ(meetings.size(), 1u);
    const QList<Customer*> customers = meetings.front()->customers();
    // Two and not four: the repeated rows add nothing.
    ASSERT_EQ(customers.size(), 2);
    EXPECT_EQ(customers[0]->name(), QStringLiteral("Acme"));
    EXPECT_EQ(customers[1]->name(), QStringLiteral("Beta"));
    for (Customer* c : customers)
        EXPECT_EQ(c->transcriptions(), QList<Transcription*>{meetings.front().get()});
}
