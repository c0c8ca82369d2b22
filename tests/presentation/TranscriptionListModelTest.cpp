#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/LibrarySortField.h"
#include "presentation/LibraryStatusFilter.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "support/TestEnvironment.h"
#include "support/TickingClock.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
QDateTime at(int secs) { return QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC).addSecs(secs); }

class TranscriptionListModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
        store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
        ASSERT_TRUE(store);
    }

    ModelContext& ctx() { return store->mainContext(); }

    std::shared_ptr<Customer> company(const QString& name)
    {
        auto c = Customer::create(name);
        ctx().insert(c);
        return c;
    }

    std::shared_ptr<Transcription> meeting(const QString& title, int meetingDate, int createdAt, double duration, const QString& statusRaw,
        Customer* customer = nullptr, int idSuffix = 0)
    {
        auto t = Transcription::create(title, at(meetingDate), QStringLiteral("de"));
        t->setCreatedAt(at(createdAt));
        t->setDuration(duration);
        t->setStatusRaw(statusRaw);
        if (idSuffix)
            t->setId(QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(idSuffix, 12, 10, QLatin1Char('0'))));
        if (customer)
            t->setCustomer(customer);
        ctx().insert(t);
        return t;
    }

    // Four meetings whose keys tie in every way the order must break:
    // B and C share a meeting date and a duration, C and D a creation date,
    // C and D company names that differ only in case.
    void addFourMeetings()
    {
        alpha = company(QStringLiteral("Alpha"));
        auto alphaLower = company(QStringLiteral("alpha"));
        auto beta = company(QStringLiteral("beta"));
        a = meeting(QStringLiteral("A Weekly"), 100, 10, 60, QStringLiteral("complete"));
        b = meeting(QStringLiteral("B Kickoff"), 200, 20, 30, QStringLiteral("failed"), beta.get());
        b->setProcessedAt(at(500));
        c = meeting(QStringLiteral("C-Review"), 200, 30, 30, QStringLiteral("bogus"), alpha.get(), 1);
        d = meeting(QStringLiteral("D weekly"), 300, 30, 90, QStringLiteral("needsSpeakerAssignment"), alphaLower.get(), 2);
    }

    static QStringList titles(const QAbstractItemModel& m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, 0).data(TranscriptionListModel::TitleRole).toString().left(1);
        return out;
    }

    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<Customer> alpha;
    std::shared_ptr<Transcription> a, b, c, d;
};
}

TEST_F(TranscriptionListModelTest, RowsFollowTheStoreOneChangeAtATime)
{
    addFourMeetings();
    TranscriptionListModel model(ctx());
    TranscriptionSortFilterProxy proxy(model);
    QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(model.rowOf(c.get())).data(TranscriptionListModel::StatusRole).toInt(), int(TranscriptionStatus::failed));
    EXPECT_EQ(model.index(model.rowOf(c.get())).data(TranscriptionListModel::CompanyNameRole).toString(), QStringLiteral("Alpha"));
    EXPECT_EQ(model.index(model.rowOf(a.get())).data(TranscriptionListModel::CompanyNameRole).toString(), QString());
    EXPECT_EQ(model.index(model.rowOf(b.get())).data(TranscriptionListModel::TranscriptionRole).value<Transcription*>(), b.get());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    auto e = meeting(QStringLiteral("E"), 400, 40, 0, QStringLiteral("recording"));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 4);
    EXPECT_EQ(titles(proxy), (QStringList{"E", "D", "C", "B", "A"}));

    // What the list does not show announces nothing.
    changed.clear();
    e->setSummary(QStringLiteral("kurz"));
    e->setTranscriptText(QStringLiteral("lang"));
    EXPECT_EQ(changed.size(), 0);

    e->setStatus(TranscriptionStatus::complete);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 4);

    // A renamed company refreshes the rows of its meetings only.
    changed.clear();
    alpha->setName(QStringLiteral("Alpha GmbH"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), model.rowOf(c.get()));
    EXPECT_EQ(model.index(model.rowOf(c.get())).data(TranscriptionListModel::CompanyNameRole).toString(), QStringLiteral("Alpha GmbH"));

    // Deleting a company changes its meetings; deleting a meeting removes its row.
    ctx().remove(alpha.get());
    EXPECT_EQ(model.index(model.rowOf(c.get())).data(TranscriptionListModel::CompanyCountRole).toInt(), 0);
    ctx().remove(b.get());
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 1);
    EXPECT_EQ(model.rowOf(b.get()), -1);
    EXPECT_EQ(model.rowOf(e.get()), 3);
    EXPECT_EQ(titles(proxy), (QStringList{"E", "D", "C", "A"}));
    EXPECT_EQ(resets.size(), 0);
}

// A large library's rows are gathered in steps between the window's events:
// until the last one the list shows none, and what changes meanwhile (a new
// meeting, one deleted, one renamed) is in the rows once they show, once.
TEST_F(TranscriptionListModelTest, ALargeListIsGatheredInStepsWithWhatChangedMeanwhile)
{
    addFourMeetings();
    const qsizetype bar = EntityListModel::setStepsFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { EntityListModel::setStepsFromRowsForTesting(bar); });
    TranscriptionListModel model(ctx());
    TranscriptionSortFilterProxy proxy(model);
    QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(model.isFilling());
    EXPECT_EQ(proxy.rowCount(), 0);
    QSignalSpy filled(&model, &EntityListModel::fillingChanged);
    auto e = meeting(QStringLiteral("E"), 400, 40, 0, QStringLiteral("recording"));
    ctx().remove(b.get());
    c->setTitle(QStringLiteral("Cc"));
    EXPECT_EQ(proxy.rowCount(), 0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isFilling(); }));
    EXPECT_EQ(filled.size(), 1);
    EXPECT_EQ(titles(proxy), (QStringList{"E", "D", "C", "A"}));
    EXPECT_EQ(model.rowOf(b.get()), -1);
    EXPECT_EQ(model.index(model.rowOf(c.get())).data(TranscriptionListModel::TitleRole).toString(), QStringLiteral("Cc"));
    // From then on, one change at a time.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    meeting(QStringLiteral("F"), 500, 50, 0, QStringLiteral("recording"));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(titles(proxy).first(), QStringLiteral("F"));
}

// A large list is narrowed and ordered anew in steps of the clock, with the
// window's events between them, never all rows at once: the rows shown
// meanwhile stay as they were (none while the rows come anew), the new
// order replaces them at once, and what changed meanwhile is in it.
TEST_F(TranscriptionListModelTest, ALargeListIsOrderedInStepsAndShowsTheLastOrderMeanwhile)
{
    constexpr int kMany = 400;
    std::vector<std::shared_ptr<Transcription>> all;
    for (int i = 0; i < kMany; ++i)
        all.push_back(meeting(QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), i * 60, (i * 7) % kMany, (i * 37) % 101,
            QStringLiteral("complete")));
    const qsizetype bar = EntityListModel::setStepsFromRowsForTesting(100);
    const auto back = qScopeGuard([bar] { EntityListModel::setStepsFromRowsForTesting(bar); });
    TickingClock clock;
    Clock::setShared(&clock);
    const auto noClock = qScopeGuard([] { Clock::setShared(nullptr); });
    TranscriptionListModel model(ctx());
    TranscriptionSortFilterProxy proxy(model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isFilling() && !proxy.isOrdering(); }));
    const auto shown = [&] {
        QStringList out;
        for (int r = 0; r < proxy.rowCount(); ++r)
            out << proxy.index(r, 0).data(TranscriptionListModel::TitleRole).toString();
        return out;
    };
    // Newest meeting first.
    const QStringList byDate = shown();
    ASSERT_EQ(byDate.size(), kMany);
    EXPECT_EQ(byDate.first(), QStringLiteral("M399"));

    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    proxy.setSortField(LibrarySortField::duration);
    EXPECT_TRUE(proxy.isOrdering());
    EXPECT_EQ(shown(), byDate) << "the whole list was ordered at once";
    // Meanwhile: one comes, one goes, one changes its place.
    auto added = meeting(QStringLiteral("Neu"), 0, 0, 500, QStringLiteral("complete"));
    ctx().remove(all[5].get());
    all[6]->setDuration(1000);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !proxy.isOrdering(); }));
    turn.stop();
    EXPECT_GT(turns, 3) << "ordered in too few steps for the clock";
    std::vector<Transcription*> expected;
    for (size_t i = 0; i < all.size(); ++i)
        if (i != 5)
            expected.push_back(all[i].get());
    expected.push_back(added.get());
    std::stable_sort(expected.begin(), expected.end(), [](const Transcription* x, const Transcription* y) {
        if (x->duration() != y->duration())
            return x->duration() > y->duration();
        if (x->createdAt() != y->createdAt())
            return x->createdAt() > y->createdAt();
        return x->id().toString(QUuid::WithoutBraces).toUpper() < y->id().toString(QUuid::WithoutBraces).toUpper();
    });
    QStringList titlesExpected;
    for (const Transcription* t : expected)
        titlesExpected << t->title();
    EXPECT_EQ(shown(), titlesExpected);
    EXPECT_EQ(shown().mid(0, 2), (QStringList {QStringLiteral("M006"), QStringLiteral("Neu")}));

    // Narrowed the same way, to the last text asked for; a search that
    // reports what it found so far again and again still narrows the list;
    // a model made anew shows no row until ordered.
    proxy.setSearchText(QStringLiteral("m0"));
    proxy.setSearchText(QStringLiteral("m00"));
    EXPECT_EQ(proxy.rowCount(), kMany);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !proxy.isOrdering(); }));
    EXPECT_EQ(shown(), (QStringList {"M006", "M008", "M002", "M007", "M004", "M001", "M009", "M003", "M000"}));
    proxy.setSearchText(QString());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !proxy.isOrdering(); }));
    QSet<QUuid> soFar;
    for (size_t i = 100; proxy.rowCount() == kMany && i < all.size(); ++i) {
        soFar.insert(all[i]->id());
        proxy.setSearch(QStringLiteral("M00"), soFar);
        QCoreApplication::processEvents();
    }
    EXPECT_LT(proxy.rowCount(), kMany) << "the reports held the list back";
    TranscriptionSortFilterProxy fresh(model);
    EXPECT_TRUE(fresh.isGathering());
    EXPECT_EQ(fresh.rowCount(), 0);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !fresh.isOrdering(); }));
    EXPECT_EQ(fresh.rowCount(), kMany);
}

TEST_F(TranscriptionListModelTest, SortsByEachFieldWithTheSameTieBreaksInBothDirections)
{
    addFourMeetings();
    TranscriptionListModel model(ctx());
    TranscriptionSortFilterProxy proxy(model);
    EXPECT_EQ(titles(proxy), (QStringList{"D", "C", "B", "A"})); // newest meeting first
    const struct {
        LibrarySortField field;
        bool ascending;
        QStringList order;
    } cases[] = {
        // Equal meeting dates: the newer record first in both directions.
        {LibrarySortField::meetingDate, true, {"A", "C", "B", "D"}},
        {LibrarySortField::meetingDate, false, {"D", "C", "B", "A"}},
        // Equal creation dates: the smaller id first in both directions.
        {LibrarySortField::createdAt, true, {"A", "B", "C", "D"}},
        {LibrarySortField::createdAt, false, {"C", "D", "B", "A"}},
        {LibrarySortField::duration, true, {"C", "B", "A", "D"}},
        {LibrarySortField::duration, false, {"D", "A", "C", "B"}},
        // No company sorts first ascending, last descending; case does not count.
        {LibrarySortField::company, true, {"A", "C", "D", "B"}},
        {LibrarySortField::company, false, {"B", "C", "D", "A"}},
        // By shown name: "Fehlgeschlagen" (also for an unknown raw value), "Fertig", "Sprecher zuordnen".
        {LibrarySortField::status, true, {"C", "B", "A", "D"}},
        {LibrarySortField::status, false, {"D", "A", "C", "B"}},
    };
    for (const auto& tc : cases) {
        proxy.setSortField(tc.field);
        proxy.setSortAscending(tc.ascending);
        EXPECT_EQ(titles(proxy), tc.order) << LibrarySortFields::rawValue(tc.field).toStdString() << " ascending " << tc.ascending;
    }

    // A change moves its row; an unseen company name takes its place in the order.
    proxy.setSortField(LibrarySortField::company);
    proxy.setSortAscending(true);
    a->setCustomer(company(QStringLiteral("Zeta")).get());
    EXPECT_EQ(titles(proxy), (QStringList{"C", "D", "B", "A"}));
}

TEST_F(TranscriptionListModelTest, FiltersByCompanyStatusAndSearch)
{
    addFourMeetings();
    TranscriptionListModel model(ctx());
    TranscriptionSortFilterProxy proxy(model);
    proxy.setSortAscending(true);
    const struct {
        std::optional<QUuid> company;
        LibraryStatusFilter status;
        QString search;
        QStringList shown;
    } cases[] = {
        {{}, LibraryStatusFilter::all, {}, {"A", "C", "B", "D"}},
        {{}, LibraryStatusFilter::complete, {}, {"A"}},
        // An unknown raw status counts as failed, never as in progress.
        {{}, LibraryStatusFilter::failed, {}, {"C", "B"}},
        {{}, LibraryStatusFilter::inProgress, {}, {"D"}},
        // The processed filters ignore the status.
        {{}, LibraryStatusFilter::processed, {}, {"B"}},
        {{}, LibraryStatusFilter::unprocessed, {}, {"A", "C", "D"}},
        // Another company of a name equal but for case is another company.
        {alpha->id(), LibraryStatusFilter::all, {}, {"C"}},
        {alpha->id(), LibraryStatusFilter::complete, {}, {}},
        {{}, LibraryStatusFilter::all, QStringLiteral("WEEKLY"), {"A", "D"}},
        // The text is used as typed: a blank is a search.
        {{}, LibraryStatusFilter::all, QStringLiteral(" "), {"A", "B", "D"}},
        {{}, LibraryStatusFilter::unprocessed, QStringLiteral("weekly"), {"A", "D"}},
        {{}, LibraryStatusFilter::all, QStringLiteral("nirgends"), {}},
    };
    for (const auto& tc : cases) {
        proxy.setCompanyFilter(tc.company);
        proxy.setStatusFilter(tc.status);
        proxy.setSearchText(tc.search);
        EXPECT_EQ(titles(proxy), tc.shown) << LibraryStatusFilters::rawValue(tc.status).toStdString() << " '" << tc.search.toStdString() << "'";
    }

    // Transcript matches found elsewhere join the title matches of their search
    // and end with it.
    proxy.setCompanyFilter({});
    proxy.setStatusFilter(LibraryStatusFilter::all);
    proxy.setSearchText(QStringLiteral("weekly"));
    proxy.setTranscriptMatches({c->id()});
    EXPECT_EQ(titles(proxy), (QStringList{"A", "C", "D"}));
    proxy.setSearchText(QStringLiteral("kickoff"));
    EXPECT_EQ(titles(proxy), (QStringList{"B"}));

    // A change that makes a row match shows it.
    a->setTitle(QStringLiteral("A Kickoff"));
    EXPECT_EQ(titles(proxy), (QStringList{"A", "B"}));
}

TEST(LibraryEnumsTest, StoredTextsReadBackAndUnknownOnesReadAsTheFirstCase)
{
    for (LibrarySortField f : LibrarySortFields::all)
        EXPECT_EQ(LibrarySortFields::fromRawValue(LibrarySortFields::rawValue(f)), f);
    for (LibraryStatusFilter f : LibraryStatusFilters::all)
        EXPECT_EQ(LibraryStatusFilters::fromRawValue(LibraryStatusFilters::rawValue(f)), f);
    for (const char* unknown : {"", "bogus", "MeetingDate", "Complete"}) {
        EXPECT_EQ(LibrarySortFields::fromRawValue(QLatin1String(unknown)), LibrarySortField::meetingDate) << unknown;
        EXPECT_EQ(LibraryStatusFilters::fromRawValue(QLatin1String(unknown)), LibraryStatusFilter::all) << unknown;
    }
    EXPECT_EQ(LibrarySortFields::rawValue(LibrarySortField::createdAt), QStringLiteral("createdAt"));
    EXPECT_EQ(LibraryStatusFilters::rawValue(LibraryStatusFilter::inProgress), QStringLiteral("inProgress"));
}
