/*
 * Checks the transaction table in two steps: first the static rules that turn amounts, types and
 * dates into German text, then the model itself, loaded from a fake backend. A loaded model turns
 * each usable entry into a row, sorts by date with the newest first, and can be re-sorted by
 * amount without asking the backend again. When loading fails, it holds a message and no rows. The
 * expected texts depend on the default locale, which is therefore switched to German for each test
 * and put back afterwards.
 */
#include "presentation/account/TransactionHistoryModel.h"

#include "localization/L10n.h"
#include "support/CloudTestUtil.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QLocale>

#include <gtest/gtest.h>

namespace {
// Switches the process-wide default locale for the lifetime of the object. The member is
// initialised before the constructor body runs, so it captures the earlier default, which the
// destructor restores for the tests that follow.
struct GermanLocale {
    QLocale before;
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    ~GermanLocale() { QLocale::setDefault(before); }
};

// Builds one entry as the backend sends it. The description has three distinct forms: undefined
// leaves the key out, null sends a JSON null, and an empty QString sends an empty string.
QJsonObject tx(const QString& id, const QString& type, qint64 cents, const QJsonValue& description, const QString& at)
{
    QJsonObject o{{QStringLiteral("id"), id}, {QStringLiteral("type"), type}, {QStringLiteral("amount_cents"), cents},
        {QStringLiteral("created_at"), at}};
    if (!description.isUndefined())
        o.insert(QStringLiteral("description"), description);
    return o;
}

class TransactionHistoryModelTest : public ::testing::Test, protected CloudSignInRig {
protected:
    // A member rather than a local in SetUp, so the German locale lasts through the whole test
    // body.
    GermanLocale german;
    void SetUp() override
    {
        startSignInServices();
        bool restored = false;
        // Asynchronous; the wait keeps the captured local alive until the callback has written to
        // it.
        auth->restoreSession([&] { restored = true; });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return restored; }));
        auth->logout(); // a session an earlier test left behind
        backend.clearLog();
    }
    void signIn()
    {
        auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"),
            QStringLiteral("user-7"));
    }
    // Reads the texts a view would display, from the top row down, so comparing the list checks
    // both content and sort order.
    QStringList column(const TransactionHistoryModel& m, int c)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r, c).data().toString();
        return out;
    }
};
}

TEST(TransactionHistoryRules, AmountsTypesAndDates)
{
    GermanLocale german;
    // The sign is always written, and zero counts as positive: 123456 cents become +1.234,56 €, 0
    // becomes +0,00 €.
    EXPECT_EQ(TransactionHistoryModel::formatAmount(123456), QStringLiteral("+1.234,56 €"));
    EXPECT_EQ(TransactionHistoryModel::formatAmount(-150), QStringLiteral("-1,50 €"));
    EXPECT_EQ(TransactionHistoryModel::formatAmount(0), QStringLiteral("+0,00 €"));

    // Upper and lower case do not matter for known types, and several names share one label. An
    // unknown type is shown with each word capitalised, as in "promo code"; an empty one stays
    // empty.
    const QList<QPair<QString, QString>> types = {
        {QStringLiteral("TopUp"), QStringLiteral("Aufladung")}, {QStringLiteral("credit"), QStringLiteral("Aufladung")},
        {QStringLiteral("DEBIT"), QStringLiteral("Transkription")},
        {QStringLiteral("transcription"), QStringLiteral("Transkription")},
        {QStringLiteral("Refund"), QStringLiteral("Rückerstattung")}, {QStringLiteral("bonus"), QStringLiteral("Bonus")},
        {QStringLiteral("promo code"), QStringLiteral("Promo Code")}, {QString(), QString()},
    };
    for (const auto& [type, shown] : types)
        EXPECT_EQ(TransactionHistoryModel::typeDisplayName(type), shown) << type.toStdString();

    // The same instant in three spellings: with milliseconds, in plain UTC and with an offset,
    // where 12:00 at +02:00 is 10:00 UTC.
    const QDateTime expected(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(TransactionHistoryModel::parseCreatedAt(QStringLiteral("2024-05-01T10:00:00.123Z")), expected.addMSecs(123));
    EXPECT_EQ(TransactionHistoryModel::parseCreatedAt(QStringLiteral("2024-05-01T10:00:00Z")), expected);
    EXPECT_EQ(TransactionHistoryModel::parseCreatedAt(QStringLiteral("2024-05-01T12:00:00+02:00")), expected);
    // Rejected are a date without a time, a time without a zone, an empty text, a plain word and
    // month 13. The formatter then hands back its input unchanged, so the user still sees
    // something.
    for (const QString& bad : {QStringLiteral("2024-05-01"), QStringLiteral("2024-05-01T10:00:00"), QString(),
             QStringLiteral("gestern"), QStringLiteral("2024-13-01T10:00:00Z")}) {
        EXPECT_FALSE(TransactionHistoryModel::parseCreatedAt(bad)) << bad.toStdString();
        EXPECT_EQ(TransactionHistoryModel::formatDate(bad), bad);
    }
    const QString shown = TransactionHistoryModel::formatDate(QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_EQ(shown, L10n::abbreviatedDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)));
    // The literal stops after the comma; the time behind it is compared only through the L10n call
    // above.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("1. Mai 2024, "))) << shown.toStdString();
}

TEST_F(TransactionHistoryModelTest, LoadsOnceShowsBackendTextsAndSortsByDateOrAmount)
{
    signIn();
    // Five entries go in and four rows come out: the last one has no amount and is left out. The
    // others cover a missing, a null and an empty description as well as a date that cannot be
    // parsed.
    backend.setReply(QStringLiteral("/api/transactions"),
        FakeBackend::Reply::json({{QStringLiteral("transactions"),
            QJsonArray{tx("a", "topup", 123456, QStringLiteral("<b>Paket</b>"), "2024-05-01T10:00:00.123Z"),
                tx("b", "debit", -150, QJsonValue::Undefined, "2024-05-03T10:00:00Z"),
                tx("c", "refund", 0, QString(), "2024-05-01"),
                tx("d", "bonus", 7, QJsonValue::Null, "2024-05-02T09:00:00Z"),
                QJsonObject{{QStringLiteral("id"), QStringLiteral("no-amount")}, {QStringLiteral("type"), QStringLiteral("topup")}}}}}));
    TransactionHistoryModel model(auth.get(), api.get());
    // Attached before loading, so it watches the rows arrive and the later sorting; a breach of
    // the item model contract aborts the test run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // True before loading has even been requested, so the first thing shown is the loading state
    // and not an empty table.
    EXPECT_TRUE(model.isLoading());
    model.loadTransactions();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isLoading(); }));
    EXPECT_FALSE(model.errorMessage());

    const auto sent = backend.requests(QStringLiteral("/api/transactions"));
    // Fatal, because the next line indexes the first element.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryItem(QStringLiteral("limit")), QStringLiteral("50"));

    // Newest first; the unparsable date sorts last and shows as it came.
    EXPECT_EQ(column(model, TransactionHistoryModel::amountColumn),
        (QStringList{QStringLiteral("-1,50 €"), QStringLiteral("+0,07 €"), QStringLiteral("+1.234,56 €"),
            QStringLiteral("+0,00 €")}));
    EXPECT_EQ(model.index(3, TransactionHistoryModel::dateColumn).data().toString(), QStringLiteral("2024-05-01"));
    // Backend text verbatim; an empty description stays empty; a missing one names the type.
    EXPECT_EQ(column(model, TransactionHistoryModel::descriptionColumn),
        (QStringList{QStringLiteral("Transkription"), QStringLiteral("Bonus"), QStringLiteral("<b>Paket</b>"), QString()}));
    // Row 0 is the debit of -150 cents; the role lets a view mark it without parsing the text.
    EXPECT_TRUE(model.index(0, TransactionHistoryModel::amountColumn).data(TransactionHistoryModel::negativeRole).toBool());

    // Sorted by the cents and not by the shown text: -150, 0, 7, 123456. Compared character by
    // character, "+" would come before "-" and put the debit last.
    model.sort(TransactionHistoryModel::amountColumn, Qt::AscendingOrder);
    EXPECT_EQ(column(model, TransactionHistoryModel::amountColumn),
        (QStringList{QStringLiteral("-1,50 €"), QStringLiteral("+0,00 €"), QStringLiteral("+0,07 €"),
            QStringLiteral("+1.234,56 €")}));
    // The description is not a sort key, so the request is ignored and the amount stays the sort
    // column.
    model.sort(TransactionHistoryModel::descriptionColumn, Qt::AscendingOrder);
    EXPECT_EQ(model.sortColumn(), TransactionHistoryModel::amountColumn);
    // Neither of the sorts loaded anything again.
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/transactions")), 1);
}

TEST_F(TransactionHistoryModelTest, FailuresTakeThePlaceOfTheTable)
{
    {
        // Without a session the failure is there as soon as the call returns, so no wait is needed
        // and nothing reaches the backend.
        TransactionHistoryModel model(auth.get(), api.get());
        model.loadTransactions();
        EXPECT_FALSE(model.isLoading());
        EXPECT_EQ(model.errorMessage(), QStringLiteral("Nicht angemeldet"));
        EXPECT_EQ(backend.requests().size(), 0);
    }
    signIn();
    // A refusal by the backend, and a successful answer that lacks the "transactions" key. The
    // second must not pass for an empty history.
    const QList<QPair<FakeBackend::Reply, QString>> cases = {
        {FakeBackend::Reply::error(503, QStringLiteral("busy")),
            QStringLiteral("Die KI ist gerade überlastet. Bitte versuche es in einem Moment erneut.")},
        {FakeBackend::Reply::json({{QStringLiteral("items"), QJsonArray{}}}),
            QStringLiteral("Ungültige Antwort vom Server")},
    };
    for (const auto& [reply, message] : cases) {
        backend.enqueueReply(QStringLiteral("/api/transactions"), reply);
        // A new model for each case, so neither message nor rows can stem from the round before.
        TransactionHistoryModel model(auth.get(), api.get());
        model.loadTransactions();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isLoading(); }));
        EXPECT_EQ(model.errorMessage(), message);
        // No rows beside the message, so a view can show the one instead of the other.
        EXPECT_EQ(model.rowCount(), 0);
    }
}
