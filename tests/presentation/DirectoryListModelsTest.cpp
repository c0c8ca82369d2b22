/*
 * Checks that the company and people lists mirror the store through fine-grained signals. Changes
 * are made on the stored objects or their context, never on the list models, and the rows must
 * follow. Links count too: renaming a company touches its people's rows, and a new meeting touches
 * the company's count. A model reset at any point fails the test, since a view would lose its
 * selection and scroll position.
 */
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/CustomerListModel.h"
#include "presentation/ParticipantListModel.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// Each call opens the same file, so a second call reads what the first one saved.
std::unique_ptr<ModelContainer> openStore()
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
}
}

TEST(DirectoryListModelsTest, CompaniesAndPeopleFollowTheStoreRowByRow)
{
    // Rows loaded from the file and rows added later behave alike.
    {
        // The braces end this store's life before the file is opened again, so the rows below come
        // from disk and not from memory.
        auto store = openStore();
        auto acme = Customer::create(QStringLiteral("Acme"));
        store->mainContext().insert(acme);
        store->mainContext().insert(StoredParticipant::create(QStringLiteral("Anna Schmidt"), QStringLiteral("a@x.de"), std::nullopt, acme.get()));
        ASSERT_TRUE(store->mainContext().save());
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    CustomerListModel companies(ctx);
    ParticipantListModel people(ctx);
    // Checks the model's signals against its contents on each change and aborts on a mismatch,
    // such as a row added without its insert signal.
    QAbstractItemModelTester companiesTester(&companies, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester peopleTester(&people, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(companies.rowCount(), 1);
    ASSERT_EQ(people.rowCount(), 1);
    Customer* acme = companies.customerAt(0);
    StoredParticipant* anna = people.participantAt(0);
    EXPECT_EQ(people.index(0).data(ParticipantListModel::CompanyNameRole).toString(), QStringLiteral("Acme"));
    EXPECT_EQ(people.index(0).data(ParticipantListModel::InitialsRole).toString(), anna->initials());
    EXPECT_EQ(companies.index(0).data(CustomerListModel::ParticipantCountRole).toInt(), 1);

    // The spies start after loading, so what they count comes from the changes below.
    QSignalSpy companyResets(&companies, &QAbstractItemModel::modelReset);
    QSignalSpy peopleResets(&people, &QAbstractItemModel::modelReset);
    QSignalSpy peopleChanged(&people, &QAbstractItemModel::dataChanged);
    QSignalSpy companiesChanged(&companies, &QAbstractItemModel::dataChanged);

    // A renamed company shows in its people's rows.
    acme->setName(QStringLiteral("Acme AG"));
    EXPECT_EQ(people.index(0).data(ParticipantListModel::CompanyNameRole).toString(), QStringLiteral("Acme AG"));
    EXPECT_FALSE(peopleChanged.isEmpty());

    // A new meeting of the company changes its count.
    companiesChanged.clear();
    auto t = Transcription::create(QStringLiteral("M"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    ctx.insert(t);
    t->setCustomer(acme);
    EXPECT_EQ(companies.index(0).data(CustomerListModel::TranscriptionCountRole).toInt(), 1);
    EXPECT_FALSE(companiesChanged.isEmpty());

    auto beta = Customer::create(QStringLiteral("Beta"));
    ctx.insert(beta);
    auto bert = StoredParticipant::create(QStringLiteral("Bert"), std::nullopt, std::nullopt, beta.get());
    ctx.insert(bert);
    ASSERT_EQ(companies.rowCount(), 2);
    ASSERT_EQ(people.rowCount(), 2);
    // A missing email is an invalid variant, not an empty string.
    EXPECT_EQ(people.index(1).data(ParticipantListModel::EmailRole), QVariant());

    // Deleting a company leaves its people without one.
    ctx.remove(acme);
    EXPECT_EQ(companies.rowCount(), 1);
    EXPECT_EQ(companies.index(0).data().toString(), QStringLiteral("Beta"));
    EXPECT_EQ(people.index(0).data(ParticipantListModel::CompanyNameRole).toString(), QString());
    // One row remains, so Anna outlived her company.
    ctx.remove(bert.get());
    EXPECT_EQ(people.rowCount(), 1);
    EXPECT_EQ(companyResets.size(), 0);
    EXPECT_EQ(peopleResets.size(), 0);
}
