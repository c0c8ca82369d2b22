// A large library's meetings are read after the store opened: every road to
// them, to a list that holds them or to an object that names one reads them
// first, whole, and the objects read at opening keep their links.
#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "support/FailingReads.h"
#include "presentation/CustomerListModel.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "models/Utterance.h"
#include "presentation/DetailHeaderModel.h"
#include "support/TestEnvironment.h"
#include "support/TickingClock.h"

#include <QDir>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
QString storePath() { return TestEnvironment::home() + QStringLiteral("/store/Waiting.store"); }

std::unique_ptr<ModelContainer> openStore()
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), storePath());
}

const int kMeetings = Transcription::entityDescription().index;

// Three meetings, two of them under the same title: Acme holds "Weekly" and
// "Review", Beta the second "Weekly"; Anna attended all three, Ben the
// first; a speaker of the first is Anna; a result names the second.
void saveLibrary()
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(QStringLiteral("Acme"));
    auto beta = Customer::create(QStringLiteral("Beta"));
    ctx.insert(acme);
    ctx.insert(beta);
    auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, acme.get());
    auto ben = StoredParticipant::create(QStringLiteral("Ben"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    ctx.insert(ben);
    const QDateTime day(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    auto first = Transcription::create(QStringLiteral("Weekly"), day, QStringLiteral("de"));
    auto second = Transcription::create(QStringLiteral("Weekly"), day.addDays(7), QStringLiteral("de"));
    auto review = Transcription::create(QStringLiteral("Review"), day.addDays(8), QStringLiteral("de"));
    first->setCustomers({acme.get()});
    second->setCustomers({beta.get()});
    review->setCustomers({acme.get()});
    first->setAttendees({anna.get(), ben.get()});
    second->setAttendees({anna.get()});
    review->setAttendees({anna.get()});
    auto speaker = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    first->setSpeakerMappings({speaker.get()});
    for (const auto& t : {first, second, review})
        ctx.insert(t);
    auto prompt = CustomPrompt::create(QStringLiteral("Fragen"), QStringLiteral("Welche Fragen blieben offen?"), false);
    ctx.insert(prompt);
    ctx.insert(PromptResult::create(QStringLiteral("Keine."), second.get(), prompt.get()));
    ASSERT_TRUE(ctx.save());
}

template <class T>
T* named(ModelContext& ctx, const QString& name)
{
    for (const auto& o : ctx.fetch<T>())
        if (o->name() == name)
            return o.get();
    return nullptr;
}

QStringList titles(const QList<Transcription*>& meetings)
{
    QStringList out;
    for (const Transcription* t : meetings)
        out << t->title() + QLatin1Char('@') + t->meetingDate().toString(QStringLiteral("dd."));
    return out;
}

class WaitingRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveLibrary();
        bar_ = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
    }
    void TearDown() override { ModelContext::setReadAfterOpeningFromRowsForTesting(bar_); }

    // The library as it was saved, every link on both sides, each meeting once.
    static void expectWholeLibrary(ModelContext& ctx, int meetings = 3)
    {
        EXPECT_FALSE(ctx.waitsToRead(kMeetings));
        const auto all = ctx.fetch<Transcription>();
        ASSERT_EQ(int(all.size()), meetings);
        QList<Transcription*> listed;
        for (const auto& t : all)
            listed << t.get();
        EXPECT_EQ(titles(listed).mid(0, 3), (QStringList{QStringLiteral("Weekly@02."), QStringLiteral("Weekly@09."), QStringLiteral("Review@10.")}));
        Customer* acme = named<Customer>(ctx, QStringLiteral("Acme"));
        Customer* beta = named<Customer>(ctx, QStringLiteral("Beta"));
        StoredParticipant* anna = named<StoredParticipant>(ctx, QStringLiteral("Anna"));
        StoredParticipant* ben = named<StoredParticipant>(ctx, QStringLiteral("Ben"));
        ASSERT_TRUE(acme && beta && anna && ben);
        EXPECT_EQ(titles(acme->transcriptions()), (QStringList{QStringLiteral("Weekly@02."), QStringLiteral("Review@10.")}));
        if (meetings == 3)
            EXPECT_EQ(titles(beta->transcriptions()), QStringList{QStringLiteral("Weekly@09.")});
        EXPECT_EQ(titles(anna->attendedTranscriptions()).mid(0, 3),
            (QStringList{QStringLiteral("Weekly@02."), QStringLiteral("Weekly@09."), QStringLiteral("Review@10.")}));
        EXPECT_EQ(titles(ben->attendedTranscriptions()), QStringList{QStringLiteral("Weekly@02.")});
        EXPECT_EQ(all[0]->customers(), QList<Customer*>{acme});
        EXPECT_EQ(all[1]->customers(), QList<Customer*>{beta});
        EXPECT_FALSE(all[0]->isRelationshipUnreadable(Transcription::Customers));
        EXPECT_FALSE(acme->isRelationshipUnreadable(Customer::Transcriptions));
        EXPECT_EQ(all[0]->attendees(), (QList<StoredParticipant*>{anna, ben}));
        const auto results = ctx.fetch<PromptResult>();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->transcription(), all[1].get());
        ASSERT_EQ(anna->speakerMappings().size(), 1);
        EXPECT_EQ(anna->speakerMappings().front()->transcription(), all[0].get());
        EXPECT_EQ(all[0]->speakerMappings(), anna->speakerMappings());
        EXPECT_EQ(ctx.find<Transcription>(all[2]->id()).get(), all[2].get());
    }

private:
    qint64 bar_ = 0;
};
}

TEST_F(WaitingRowsTest, EveryRoadToTheMeetingsReadsThemWholeFirst)
{
    struct Road {
        const char* name;
        std::function<void(ModelContext&)> first;
    };
    const std::vector<Road> roads = {
        {"a fetch of the meetings", [](ModelContext& ctx) { EXPECT_EQ(ctx.fetch<Transcription>().size(), 3u); }},
        {"a company's meetings",
            [](ModelContext& ctx) { EXPECT_EQ(named<Customer>(ctx, QStringLiteral("Acme"))->transcriptions().size(), 2); }},
        {"a person's meetings",
            [](ModelContext& ctx) { EXPECT_EQ(named<StoredParticipant>(ctx, QStringLiteral("Anna"))->attendedTranscriptions().size(), 3); }},
        {"a result that names a meeting",
            [](ModelContext& ctx) {
                const auto results = ctx.fetch<PromptResult>();
                ASSERT_EQ(results.size(), 1u);
                ASSERT_TRUE(results.front()->transcription());
                EXPECT_EQ(results.front()->transcription()->meetingDate().date().day(), 9);
            }},
        {"a speaker that names a meeting",
            [](ModelContext& ctx) {
                const auto mappings = ctx.fetch<SpeakerMapping>();
                ASSERT_EQ(mappings.size(), 1u);
                ASSERT_TRUE(mappings.front()->transcription());
                EXPECT_EQ(mappings.front()->transcription()->meetingDate().date().day(), 2);
            }},
        {"a person's speakers",
            [](ModelContext& ctx) {
                const auto mappings = named<StoredParticipant>(ctx, QStringLiteral("Anna"))->speakerMappings();
                ASSERT_EQ(mappings.size(), 1);
                EXPECT_TRUE(mappings.front()->transcription());
            }},
        {"the window's wish", [](ModelContext& ctx) { ctx.readWaitingRows(); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ASSERT_TRUE(ctx.waitsToRead(kMeetings));
        // The count is the file's, and reads nothing.
        EXPECT_EQ(ctx.fetchCount<Transcription>(), 3);
        EXPECT_TRUE(ctx.waitsToRead(kMeetings));
        road.first(ctx);
        expectWholeLibrary(ctx);
    }
}

TEST_F(WaitingRowsTest, ChangesBeforeTheMeetingsAreReadAreKeptAndSaved)
{
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        // A new meeting joins the others: they are read first, and it takes a key of its own.
        auto added = Transcription::create(QStringLiteral("Weekly"), QDateTime(QDate(2026, 3, 20), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
        added->setCustomers({named<Customer>(ctx, QStringLiteral("Beta"))});
        ctx.insert(added);
        EXPECT_FALSE(ctx.waitsToRead(kMeetings));
        ASSERT_TRUE(ctx.save());
        expectWholeLibrary(ctx, 4);
        EXPECT_EQ(titles(named<Customer>(ctx, QStringLiteral("Beta"))->transcriptions()),
            (QStringList{QStringLiteral("Weekly@09."), QStringLiteral("Weekly@20.")}));
    }
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        EXPECT_EQ(ctx.fetchCount<Transcription>(), 4);
        // A company goes while its meetings wait: its links go with it.
        ctx.remove(named<Customer>(ctx, QStringLiteral("Beta")));
        ASSERT_TRUE(ctx.save());
    }
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM Z_1TRANSCRIPTIONS")).value_or(-1), 2);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(-1), 4);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    for (const auto& t : ctx.fetch<Transcription>())
        for (Customer* c : t->customers())
            EXPECT_EQ(c->name(), QStringLiteral("Acme"));
}

// The first start after an update, before the covering index is built, reads
// the meetings at opening, where their wide rows are read ahead.
TEST_F(WaitingRowsTest, WithoutItsCoveringIndexTheTableIsReadAtOpening)
{
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath()));
        ASSERT_TRUE(db.exec(QStringLiteral("DROP INDEX ZTRANSCRIPTION_NARROW")));
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    EXPECT_FALSE(ctx.waitsToRead(kMeetings));
    expectWholeLibrary(ctx);
}

namespace {
// The link table between the meetings and another entity, with the column
// of each side.
struct MeetingLinks {
    QString table;
    QString meeting;
    QString other;
};
MeetingLinks meetingLinks(int otherEntity)
{
    for (const LinkTableDescription& l : StoreSchema::shared().linkTables())
        for (int side = 0; side < 2; ++side)
            if (l.entity[side] == kMeetings && l.entity[1 - side] == otherEntity)
                return {l.table, l.columns[side], l.columns[1 - side]};
    ADD_FAILURE() << "no link table";
    return {};
}

qint64 pairs(const MeetingLinks& links, const QString& where = QStringLiteral("1"))
{
    SqliteDatabase db;
    EXPECT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
    return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(links.table, where)).value_or(-1);
}
}

// A pair the file holds that memory does not know (a list read only in part)
// stays when the list is changed: the change writes its own pairs alone.
TEST_F(WaitingRowsTest, AChangeToALinkWritesThatPairAlone)
{
    const MeetingLinks companies = meetingLinks(Customer::entityDescription().index);
    const MeetingLinks people = meetingLinks(StoredParticipant::entityDescription().index);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    ctx.readWaitingRows();
    const auto all = ctx.fetch<Transcription>();
    Customer* beta = named<Customer>(ctx, QStringLiteral("Beta"));
    StoredParticipant* ben = named<StoredParticipant>(ctx, QStringLiteral("Ben"));
    const qint64 review = all[2]->primaryKey();
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath()));
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %5)")
                                .arg(companies.table, companies.meeting, companies.other)
                                .arg(review)
                                .arg(beta->primaryKey())));
        ASSERT_TRUE(db.exec(
            QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (%4, %5)").arg(people.table, people.meeting, people.other).arg(review).arg(ben->primaryKey())));
    }
    // Beta loses its meeting, Ben leaves the first and joins the second.
    all[1]->setCustomers({});
    all[0]->setAttendees({named<StoredParticipant>(ctx, QStringLiteral("Anna"))});
    all[1]->setAttendees({named<StoredParticipant>(ctx, QStringLiteral("Anna")), ben});
    ASSERT_TRUE(ctx.save());
    const QString ofBeta = QStringLiteral("%1 = %2").arg(companies.other).arg(beta->primaryKey());
    const QString ofBen = QStringLiteral("%1 = %2").arg(people.other).arg(ben->primaryKey());
    EXPECT_EQ(pairs(companies, ofBeta), 1) << "the pair memory never read is kept, the one taken away is gone";
    EXPECT_EQ(pairs(companies, ofBeta + QStringLiteral(" AND %1 = %2").arg(companies.meeting).arg(review)), 1);
    EXPECT_EQ(pairs(people, ofBen), 2);
    EXPECT_EQ(pairs(people, ofBen + QStringLiteral(" AND %1 = %2").arg(people.meeting).arg(all[1]->primaryKey())), 1);
    EXPECT_EQ(pairs(people, ofBen + QStringLiteral(" AND %1 = %2").arg(people.meeting).arg(review)), 1);
}

// A read of the meetings that fails part-way (an I/O error, as a network
// home gives) leaves memory without some of them: nothing is written from it
// any more, and no link of a meeting it could not read is lost.
TEST_F(WaitingRowsTest, AReadThatFailsPartWayStopsEveryWrite)
{
    constexpr int kMany = 3000;
    const MeetingLinks companies = meetingLinks(Customer::entityDescription().index);
    const MeetingLinks people = meetingLinks(StoredParticipant::entityDescription().index);
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ctx.readWaitingRows();
        Customer* acme = named<Customer>(ctx, QStringLiteral("Acme"));
        StoredParticipant* anna = named<StoredParticipant>(ctx, QStringLiteral("Anna"));
        const QDateTime day(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < kMany; ++i) {
            auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), day.addSecs(i * 3600), QStringLiteral("de"));
            t->setCustomers({acme});
            t->setAttendees({anna});
            ctx.insert(t);
        }
        ASSERT_TRUE(ctx.save());
        ASSERT_TRUE(store->checkpoint());
    }
    const qint64 companyPairs = pairs(companies);
    const qint64 peoplePairs = pairs(people);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    ASSERT_TRUE(ctx.waitsToRead(kMeetings));
    FailingReads disk;
    // The page in the middle of the meetings' covering index fails, each time.
    const auto [from, to] = FailingReads::middleLeaf(storePath(), Transcription::entityDescription().narrowIndex());
    ASSERT_GT(from, 0);
    disk.failNext(storePath(), 1 << 30, from, to);
    ctx.readWaitingRows();
    ASSERT_GT(FailingReads::failed(), 0);
    disk.failNext(storePath(), 0);
    EXPECT_TRUE(store->incompleteRead().has_value());
    EXPECT_TRUE(store->writesStopped());
    EXPECT_FALSE(store->isDamaged()) << "an I/O error is no damage";
    const auto read = ctx.fetch<Transcription>();
    ASSERT_GT(read.size(), 100u) << "the read failed before the meetings";
    ASSERT_LT(read.size(), size_t(kMany + 3)) << "the read did not fail";
    // The links the read never reached are not "none": a meeting it read is
    // not without company, a company or a person not without meetings.
    EXPECT_TRUE(read.front()->isRelationshipUnreadable(Transcription::Customers));
    EXPECT_TRUE(read.front()->isRelationshipUnreadable(Transcription::Attendees));
    EXPECT_TRUE(named<Customer>(ctx, QStringLiteral("Acme"))->isRelationshipUnreadable(Customer::Transcriptions));
    EXPECT_TRUE(named<StoredParticipant>(ctx, QStringLiteral("Anna"))->isRelationshipUnreadable(StoredParticipant::AttendedTranscriptions));
    EXPECT_EQ(DetailHeaderModel::companyPillText(*read.front(), false), QStringLiteral("Unternehmen nicht gelesen"));
    CustomerListModel companiesList(ctx);
    EXPECT_FALSE(companiesList.index(0).data(CustomerListModel::TranscriptionCountRole).isValid());

    // Deleting one meeting, and a new meeting for the company, change
    // nothing in the file.
    ctx.remove(read.back().get());
    auto added = Transcription::create(QStringLiteral("Neu"), QDateTime(QDate(2026, 9, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
    added->setCustomers({named<Customer>(ctx, QStringLiteral("Acme"))});
    ctx.insert(added);
    QString error;
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("could not be read whole"))) << error.toStdString();
    EXPECT_FALSE(ctx.saveFailure().has_value()) << "no save to try again";
    EXPECT_EQ(pairs(companies), companyPairs);
    EXPECT_EQ(pairs(people), peoplePairs);
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(-1), kMany + 3);
}

// A large value read on first access whose page answers with an I/O error
// (not damage): read again at once, it is whole when the error passed; when
// it stays, nothing more is written, so what was made of the stand-in (an
// empty transcript) never replaces the stored one.
TEST_F(WaitingRowsTest, ALargeValueThatCannotBeReadIsReadAgainOrStopsEveryWrite)
{
    const QByteArray marker = "Zeile-des-Transkripts-";
    QString transcript;
    for (int i = 0; i < 1500; ++i)
        transcript += QString::fromLatin1(marker) + QString::number(i) + QLatin1Char(' ');
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ctx.readWaitingRows();
        ctx.fetch<Transcription>().front()->setTranscriptText(transcript);
        ASSERT_TRUE(ctx.save());
        ASSERT_TRUE(store->checkpoint());
    }
    const auto [from, to] = FailingReads::overflowPageHolding(storePath(), marker);
    ASSERT_GT(from, 0);
    struct Case {
        const char* name;
        int failures;
        bool whole;
    };
    // The case that writes goes last: the pages of the text stay where they are.
    for (const Case c : {Case {"an error that stays", 1 << 30, false}, Case {"an error that passes", 1, true}}) {
        SCOPED_TRACE(c.name);
        FailingReads disk(FailingReads::Connections::alsoTheStores);
        disk.watch(storePath());
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ctx.readWaitingRows();
        const auto first = ctx.fetch<Transcription>().front();
        disk.failNext(storePath(), c.failures, from, to);
        // What an edit of the text does: read it, add to it, save (the disk
        // well again by then).
        first->setTranscriptText(first->transcriptText().value_or(QString()) + QStringLiteral("Nachtrag"));
        first->setTitle(QStringLiteral("Weekly neu"));
        ASSERT_GT(FailingReads::failed(), 0);
        disk.failNext(storePath(), 0);
        const bool saved = ctx.save();
        EXPECT_FALSE(store->isDamaged()) << "an I/O error is no damage";
        EXPECT_EQ(store->writesStopped(), !c.whole);
        EXPECT_EQ(saved, c.whole);
        SqliteDatabase db;
        ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
        SqliteStatement st = db.prepare(QStringLiteral("SELECT ZTITLE, ZTRANSCRIPTTEXT FROM ZTRANSCRIPTION WHERE Z_PK = %1").arg(first->primaryKey()));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.columnText(0).toStdString(), c.whole ? "Weekly neu" : "Weekly");
        const QString stored = st.columnText(1);
        EXPECT_TRUE(stored == (c.whole ? transcript + QStringLiteral("Nachtrag") : transcript)) << stored.left(40).toStdString();
        if (!c.whole) {
            const auto unread = store->incompleteRead();
            ASSERT_TRUE(unread.has_value());
            EXPECT_EQ(unread->table, Transcription::entityDescription().table());
            EXPECT_EQ(unread->column, Transcription::entityDescription().attributes[Transcription::TranscriptText].column());
            EXPECT_EQ(unread->row, first->primaryKey());
        }
    }
}

// The read beside the window makes and links the meetings in steps of the
// program's clock, each of a few objects when the clock says time is short,
// with the window's events between them, in every phase; the table waits
// until the last step, then says it is read, once, and holds every link.
TEST_F(WaitingRowsTest, TheReadBesideTheWindowStepsByTheClock)
{
    constexpr int kMany = 1500;
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ctx.readWaitingRows();
        Customer* acme = named<Customer>(ctx, QStringLiteral("Acme"));
        StoredParticipant* anna = named<StoredParticipant>(ctx, QStringLiteral("Anna"));
        const QDateTime day(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < kMany; ++i) {
            auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), day.addSecs(i * 3600), QStringLiteral("de"));
            t->setCustomers({acme});
            t->setAttendees({anna});
            auto speaker = SpeakerMapping::create(QStringLiteral("A"), 0, anna);
            t->setSpeakerMappings({speaker.get()});
            ctx.insert(t);
        }
        ASSERT_TRUE(ctx.save());
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    ASSERT_TRUE(ctx.waitsToRead(kMeetings));
    TickingClock clock;
    Clock::setShared(&clock);
    const auto back = qScopeGuard([] { Clock::setShared(nullptr); });
    std::vector<int> read;
    QObject::connect(&ctx, &ModelContext::waitingRowsRead, [&](int entity) { read.push_back(entity); });
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    ctx.readWaitingRowsAside();
    EXPECT_TRUE(ctx.waitsToRead(kMeetings));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !ctx.waitsToRead(kMeetings); }, 120000));
    turn.stop();
    // Each meeting is made, kept, linked by its keys, its people's and
    // companies' pairs and its speaker's key: far more steps than a step per
    // batch of rows or per 64 objects would take.
    EXPECT_GT(turns, 5 * kMany / 64) << "steps longer than the clock allowed";
    // Each step's own length: on the clock, and in objects and pairs handled.
    const ModelContext::AsideReadStats& stats = ctx.lastAsideRead();
    EXPECT_FALSE(stats.finishedAtOnce);
    EXPECT_LE(stats.longestStepClockMs, ModelContext::readAsideStepMs + 2) << "a step ran past the clock's bound";
    constexpr qint64 mostPerStep = ModelContext::readAsideLookEvery * (ModelContext::readAsideStepMs + 1);
    EXPECT_LE(stats.mostInOneStep, mostPerStep) << "a step made or linked more than the bound lets it";
    // Made, kept, linked by their keys, by two link tables, and closed: the
    // meetings alone take this many steps of that size at least.
    EXPECT_GE(stats.steps, 3 * kMany / mostPerStep);
    EXPECT_EQ(read, std::vector<int> {kMeetings});
    const auto all = ctx.fetch<Transcription>();
    ASSERT_EQ(all.size(), size_t(kMany + 3));
    Customer* acme = named<Customer>(ctx, QStringLiteral("Acme"));
    StoredParticipant* anna = named<StoredParticipant>(ctx, QStringLiteral("Anna"));
    EXPECT_EQ(acme->transcriptions().size(), kMany + 2);
    EXPECT_EQ(anna->attendedTranscriptions().size(), kMany + 3);
    EXPECT_EQ(anna->speakerMappings().size(), kMany + 1);
    EXPECT_EQ(all.back()->customers(), QList<Customer*> {acme});
    EXPECT_EQ(all.back()->speakerMappings().size(), 1);
    EXPECT_EQ(ctx.fetch<PromptResult>().front()->transcription(), all[1].get());
}

// While the meetings are read beside the window, no road to them finishes the
// read in one step: a fetch, a company's or a person's list, a result that
// names a meeting, a person's speakers and a new meeting get what is in
// memory, the lists say that they wait, and the read goes on in its steps.
// Once it ends every link is there, the new meeting among them.
TEST_F(WaitingRowsTest, NoRoadFinishesTheReadBesideTheWindow)
{
    constexpr int kMany = 600;
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ctx.readWaitingRows();
        Customer* acme = named<Customer>(ctx, QStringLiteral("Acme"));
        const QDateTime day(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < kMany; ++i) {
            auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), day.addSecs(i * 3600), QStringLiteral("de"));
            t->setCustomers({acme});
            ctx.insert(t);
        }
        ASSERT_TRUE(ctx.save());
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    TickingClock clock;
    Clock::setShared(&clock);
    const auto back = qScopeGuard([] { Clock::setShared(nullptr); });
    ctx.readWaitingRowsAside();
    Customer* acme = named<Customer>(ctx, QStringLiteral("Acme"));
    Customer* beta = named<Customer>(ctx, QStringLiteral("Beta"));
    StoredParticipant* anna = named<StoredParticipant>(ctx, QStringLiteral("Anna"));
    ASSERT_TRUE(acme && beta && anna);
    EXPECT_TRUE(ctx.readsBesideWindow());
    EXPECT_TRUE(ctx.fetch<Transcription>().empty());
    EXPECT_TRUE(acme->transcriptions().isEmpty());
    EXPECT_TRUE(acme->isRelationshipWaiting(Customer::Transcriptions));
    EXPECT_TRUE(anna->attendedTranscriptions().isEmpty());
    EXPECT_TRUE(anna->isRelationshipWaiting(StoredParticipant::AttendedTranscriptions));
    const auto results = ctx.fetch<PromptResult>();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->transcription(), nullptr);
    EXPECT_TRUE(anna->speakerMappings().isEmpty());
    auto added = Transcription::create(QStringLiteral("Neu"), QDateTime(QDate(2026, 9, 1), QTime(9, 0), Qt::UTC), QStringLiteral("de"));
    added->setCustomers({beta});
    ctx.insert(added);
    EXPECT_EQ(CustomerListModel(ctx).index(0).data(CustomerListModel::TranscriptionCountRole), QVariant()) << "a count of what is not read yet";
    EXPECT_TRUE(ctx.waitsToRead(kMeetings)) << "a road read the meetings at once";

    bool whenRead = false;
    QObject receiver;
    EXPECT_FALSE(ctx.whenRowsRead(&receiver, [&] { whenRead = true; }));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return whenRead; }, 120000));
    EXPECT_FALSE(ctx.lastAsideRead().finishedAtOnce);
    EXPECT_FALSE(acme->isRelationshipWaiting(Customer::Transcriptions));
    const auto all = ctx.fetch<Transcription>();
    ASSERT_EQ(all.size(), size_t(kMany + 4));
    EXPECT_EQ(all.back().get(), added.get()) << "the new meeting follows those read";
    EXPECT_GT(added->primaryKey(), all[all.size() - 2]->primaryKey());
    EXPECT_EQ(acme->transcriptions().size(), kMany + 2);
    EXPECT_EQ(titles(beta->transcriptions()), (QStringList {QStringLiteral("Weekly@09."), QStringLiteral("Neu@01.")}));
    EXPECT_EQ(anna->attendedTranscriptions().size(), 3);
    EXPECT_EQ(results.front()->transcription(), all[1].get());
    ASSERT_EQ(anna->speakerMappings().size(), 1);
    EXPECT_EQ(anna->speakerMappings().front()->transcription(), all[0].get());
    EXPECT_EQ(CustomerListModel(ctx).index(0).data(CustomerListModel::TranscriptionCountRole), QVariant(kMany + 2));
    ASSERT_TRUE(ctx.save());
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(-1), kMany + 4);
}

// A person deleted while the meetings are read beside the window: the
// question names the meetings where she speaks, and those meetings, read
// after the delete, show the speaker's label in their stored transcript, as
// the question said, and keep no link to her.
TEST_F(WaitingRowsTest, APersonDeletedDuringTheReadLeavesNoMeetingNamingHer)
{
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        ctx.readWaitingRows();
        Transcription* first = ctx.fetch<Transcription>().front().get();
        first->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Hallo zusammen"), 0, 1)});
        first->setTranscriptText(QString());
        first->refreshFormattedTranscript();
        ASSERT_TRUE(first->transcriptText()->contains(QStringLiteral("Anna")));
        ASSERT_TRUE(ctx.save());
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    ctx.readWaitingRowsAside();
    ASSERT_TRUE(ctx.readsBesideWindow());
    StoredParticipant* anna = named<StoredParticipant>(ctx, QStringLiteral("Anna"));
    ParticipantDirectoryModel people(ctx);
    bool asked = false;
    QString message;
    QObject receiver;
    EXPECT_FALSE(people.whenMeetingsRead(&receiver, [&] { return std::optional(people.deleteRequest(anna)); },
        [&](const ParticipantDirectoryModel::PendingDelete& pending) {
            asked = true;
            message = pending.message;
            pending.perform();
        }));
    EXPECT_TRUE(people.meetingsReading());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return asked && !ctx.waitsToRead(kMeetings); }, 120000));
    EXPECT_FALSE(ctx.lastAsideRead().finishedAtOnce);
    EXPECT_FALSE(people.meetingsReading());
    EXPECT_FALSE(message.isEmpty()) << "the question did not name the meeting where she speaks";
    EXPECT_EQ(named<StoredParticipant>(ctx, QStringLiteral("Anna")), nullptr);
    const auto all = ctx.fetch<Transcription>();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(all[0]->speakerMappings().size(), 1);
    EXPECT_EQ(all[0]->speakerMappings().front()->participant(), nullptr);
    EXPECT_FALSE(all[0]->transcriptText()->contains(QStringLiteral("Anna"))) << all[0]->transcriptText()->toStdString();
    ASSERT_TRUE(ctx.save());
    SqliteDatabase db;
    ASSERT_TRUE(db.open(storePath(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZSPEAKERMAPPING WHERE ZPARTICIPANT IS NOT NULL")).value_or(-1), 0);
}
