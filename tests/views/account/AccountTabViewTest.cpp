/*
 * Checks the account tab and its transactions sheet against a fake backend, with the sign-in
 * objects taken from CloudSignInRig. The fixture sets a German locale and a manual clock and
 * starts the services; signIn() first runs finishRestore(), so a test begins from a known session.
 * Tests then change the session or press widgets found by object name, and read back what is
 * shown, what the backend was asked and which pages the browser was given. Replies arrive later,
 * so checks on them wait through waitUntil. The last test renders the tab signed in and signed
 * out, and the sheet.
 */
#include "views/account/AccountTabView.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "presentation/account/AccountViewModel.h"
#include "presentation/account/TransactionHistoryModel.h"
#include "support/CloudTestUtil.h"
#include "support/FakeHostedAuth.h"
#include "support/FifoTrap.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/account/TransactionHistorySheet.h"
#include "views/shared/KitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {
using UiTest::find;

class AccountTabViewTest : public ::testing::Test, protected CloudSignInRig {
protected:
    ManualClock clock;
    // Declared after the clock, so it is destroyed first and never outlives the clock it refers
    // to.
    ManualClock::Scope clockScope{clock};
    // A default-constructed QLocale takes the default of that moment. As a member it is built
    // before SetUp() changes the default, so TearDown() can put the old one back.
    QLocale localeBefore;

    void SetUp() override
    {
        // The expected texts depend on it, such as the point in "3.000 Min".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        startSignInServices();
        backend.setBalanceCents(100);
    }
    void TearDown() override { QLocale::setDefault(localeBefore); }

    // Brings the service to a settled, signed-out state. The restore has to end first, since the
    // tab shows only its loading row until then.
    void finishRestore()
    {
        bool restored = false;
        auth->restoreSession([&] { restored = true; });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return restored; }));
        auth->logout(); // a session an earlier test left behind
        // Requests made by the restore and the logout must not count in a test's request counts.
        backend.clearLog();
    }
    // Stores a session directly, without going through the sign-in page, so the browser has no
    // opened page yet when the test starts.
    void signIn(const QStringList& providers = {QStringLiteral("email")})
    {
        finishRestore();
        auth->setLinkedProviders(providers);
        auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"),
            QStringLiteral("user-7"));
        // The same 100 cents as the backend holds, so a later refresh does not change the balance
        // by itself.
        auth->updateBalance(100);
    }

    // Asks for visibility relative to root, so the result does not depend on root being on the
    // screen. A name that is not found counts as not shown.
    static bool shown(QWidget* root, const char* name)
    {
        QWidget* w = find(root, name);
        return w && w->isVisibleTo(root);
    }
    // Finds windows that are not looked up through the view. Only a visible one matches, so an
    // alert already closed under the same name is passed over.
    template <class T>
    static T* topLevel(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<T*>(w); t && t->objectName() == QLatin1String(name) && t->isVisible())
                return t;
        return nullptr;
    }
    static QString log()
    {
        // Written out first, so that the file holds the lines logged just before.
        AppLogger::shared().flush();
        return TestEnvironment::readLog();
    }
};

// One entry as the backend's transaction list carries it; the amount is signed, negative for what
// was spent.
QJsonObject tx(const QString& id, const QString& type, qint64 cents, const QString& description, const QString& at)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}, {QStringLiteral("amount_cents"), cents},
        {QStringLiteral("description"), description}, {QStringLiteral("created_at"), at}};
}
}

TEST_F(AccountTabViewTest, CardFollowsTheSessionAndTheLinkedProviders)
{
    AccountTabView view(auth.get(), api.get());
    view.resize(760, 600);
    view.show();
    // Still restoring: only the loading row.
    EXPECT_TRUE(shown(&view, "restoringRow"));
    EXPECT_FALSE(shown(&view, "loggedInBlock"));
    EXPECT_FALSE(shown(&view, "notLoggedInBlock"));

    // The view is the same one all along: it has to follow the session's changes without being
    // built again.
    finishRestore();
    EXPECT_FALSE(shown(&view, "restoringRow"));
    EXPECT_TRUE(shown(&view, "notLoggedInBlock"));

    signIn();
    EXPECT_TRUE(shown(&view, "loggedInBlock"));
    EXPECT_EQ(find<KitLabel>(&view, "accountEmail")->text(), QStringLiteral("anna@example.com"));
    // 100 cents are shown as 60 minutes, that is 0.6 minutes a cent, and again as 1 h 0 min.
    EXPECT_EQ(find<KitLabel>(&view, "accountBalance")->text(), QStringLiteral("60 Min · ~1 h 0 min"));

    struct Case {
        QStringList providers;
        bool linked;
    };
    // The provider's name is compared with its case, so "Google" does not count as linked. An
    // account with "google" alone is linked too.
    const Case cases[] = {
        {{QStringLiteral("email")}, false},
        {{QStringLiteral("email"), QStringLiteral("google")}, true},
        {{QStringLiteral("google")}, true},
        {{QStringLiteral("email"), QStringLiteral("Google")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.providers.join(QLatin1Char(',')).toStdString());
        auth->setLinkedProviders(c.providers);
        // Expected in every case, also for the account whose only provider is google.
        EXPECT_TRUE(shown(&view, "emailBadge"));
        EXPECT_EQ(shown(&view, "googleBadge"), c.linked);
        EXPECT_EQ(shown(&view, "linkGoogleButton"), !c.linked);
        EXPECT_EQ(shown(&view, "unlinkGoogleButton"), c.linked);
        EXPECT_EQ(shown(&view, "googleNote"), c.linked);
    }

    // Sign-out goes through its confirmation, where Return is the safe choice.
    find<QAbstractButton>(&view, "logoutButton")->click();
    auto* confirm = view.findChild<QMessageBox*>(QStringLiteral("logoutConfirm"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->defaultButton(), find<QAbstractButton>(confirm, "logoutConfirmCancel"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(confirm));
    QTest::keyClick(confirm, Qt::Key_Return);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_FALSE(confirm->isVisible());
    // Lets the closed box go before the next click; otherwise the lookup by name below could find
    // the old one.
    QApplication::processEvents();
    find<QAbstractButton>(&view, "logoutButton")->click();
    QApplication::processEvents();
    // Looked up anew, because the pointer from the first round belongs to the box that was closed.
    confirm = view.findChild<QMessageBox*>(QStringLiteral("logoutConfirm"));
    ASSERT_TRUE(confirm);
    find<QAbstractButton>(confirm, "logoutConfirmAction")->click();
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_TRUE(shown(&view, "notLoggedInBlock"));
}

TEST_F(AccountTabViewTest, TopUpMenuBuysAPackageAndAFailureShowsItsAlert)
{
    signIn();
    AccountTabView view(auth.get(), api.get());
    view.resize(760, 600);
    view.show();
    auto* topUp = find<QAbstractButton>(&view, "topUpMenu");
    auto* packages = find<QMenu>(&view, "topUpPackages");
    QStringList entries;
    for (QAction* a : packages->actions())
        entries << a->text();
    // The price is not the credit: the package of 5000 cents gives 3.000 minutes and costs 45 €.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("600 Min · 10 €"), QStringLiteral("3.000 Min · 45 €"),
                           QStringLiteral("6.000 Min · 85 €")}));

    packages->findChild<QAction*>(QStringLiteral("topUp5000"))->trigger();
    // Checked right after the click, before any reply can come: a second purchase must not start
    // while one is under way. The portal stays usable meanwhile.
    EXPECT_FALSE(topUp->isEnabled());
    EXPECT_TRUE(shown(&view, "checkoutIndicator"));
    EXPECT_TRUE(find<QAbstractButton>(&view, "portalButton")->isEnabled());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return topUp->isEnabled(); }));
    EXPECT_FALSE(shown(&view, "checkoutIndicator"));
    ASSERT_EQ(backend.requestCount(QStringLiteral("/api/checkout")), 1);
    // The backend is sent the credit of the package, 5000 cents, and not its price.
    EXPECT_EQ(backend.requests(QStringLiteral("/api/checkout"))[0].json().value(QStringLiteral("package_cents")).toInt(), 5000);
    ASSERT_EQ(browser.opened.size(), 1);
    // Plays the finished payment: 100 cents from before and 5000 bought. The tab learns of it only
    // by asking again.
    backend.setBalanceCents(5100);
    // Reaches the delayed balance refresh without a real wait.
    clock.advance(AccountViewModel::balanceRefreshDelayMs);
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return find<KitLabel>(&view, "accountBalance")->text() == L10n::balanceMinutes(5100); }))
        << find<KitLabel>(&view, "accountBalance")->text().toStdString();

    backend.enqueueReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::error(503, QStringLiteral("busy")));
    packages->findChild<QAction*>(QStringLiteral("topUp1000"))->trigger();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return (alert = view.findChild<QMessageBox*>(QStringLiteral("checkoutErrorAlert"))) != nullptr; }));
    EXPECT_EQ(alert->text(), QStringLiteral("Fehler beim Öffnen des Checkouts"));
    // The reply's own text, "busy", is not shown: a 503 gets a fixed message, unlike the 500
    // replies in the next test.
    EXPECT_EQ(alert->informativeText(),
        QStringLiteral("Die KI ist gerade überlastet. Bitte versuche es in einem Moment erneut."));
    EXPECT_TRUE(log().contains(QStringLiteral("Checkout failed: Die KI ist gerade überlastet.")));
    alert->button(QMessageBox::Ok)->click();
    // Closing the alert must also clear the message in the model, or the model would go on holding
    // an error the user has dismissed.
    EXPECT_FALSE(view.model().checkoutErrorMessage());
    // Still the page of the first purchase; the failed one opened none.
    EXPECT_EQ(browser.opened.size(), 1);
}

// Each alert of the account shows what the backend or the sign-in service
// answered; such a text that looks like markup is shown as it stands: laid
// out as rich text it would open the FIFO it names as an image on the main
// thread, and a click on its link would reach the desktop.
TEST_F(AccountTabViewTest, EveryAlertShowsTheServicesAnswerLiterally)
{
    QTemporaryDir dir(TestEnvironment::home() + QStringLiteral("/alerts-XXXXXX"));
    FifoTrap trap(1000);
    const QString fifo = dir.path() + QStringLiteral("/bild.png");
    ASSERT_TRUE(trap.make(fifo));
    // The image and the link name the same FIFO, so loading the one and following the other are
    // both covered.
    const QString hostile = QStringLiteral("<img src=\"%1\"> <a href=\"file://%1\">Anhang</a>").arg(fifo);
    backend.setReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::error(500, hostile));
    backend.setReply(QStringLiteral("/api/stripe/portal"), FakeBackend::Reply::error(500, hostile));
    backend.setReply(QStringLiteral("/api/auth/unlink-google"), FakeBackend::Reply::error(500, hostile));
    signIn({QStringLiteral("email"), QStringLiteral("google")});
    AccountTabView view(auth.get(), api.get());
    view.resize(760, 600);
    view.show();

    struct Case {
        const char* alert;
        // The unlink's failure says it in our own words, whatever the backend answered.
        bool showsTheAnswer;
        std::function<void()> cause;
    };
    // The order matters: linking comes last because it takes away the google provider that the
    // unlink button needs. The failed unlink before it leaves the account linked.
    const Case cases[] = {
        {"checkoutErrorAlert", true, [&] { view.findChild<QAction*>(QStringLiteral("topUp1000"))->trigger(); }},
        {"portalErrorAlert", true, [&] { find<QAbstractButton>(&view, "portalButton")->click(); }},
        {"unlinkErrorAlert", false, [&] {
             find<QAbstractButton>(&view, "unlinkGoogleButton")->click();
             find<QAbstractButton>(view.findChild<QMessageBox*>(QStringLiteral("unlinkGoogleConfirm")),
                 "unlinkGoogleConfirmAction")->click();
         }},
        {"linkErrorAlert", true, [&] {
             // The link button is offered only while google is not linked.
             auth->setLinkedProviders({QStringLiteral("email")});
             find<QAbstractButton>(&view, "linkGoogleButton")->click();
             ASSERT_FALSE(browser.opened.isEmpty());
             // The refusal is built from the page just opened, so that it answers the sign-in now
             // waiting.
             auth->handleOAuthCallback(
                 FakeHostedAuth::deny(browser.opened.last(), hostile).toString(QUrl::FullyEncoded), nullptr, {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        c.cause();
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return (alert = topLevel<QMessageBox>(c.alert)) != nullptr; }));
        // The FIFO's path is part of what is looked for, so only this answer matches; for the
        // unlink it must be absent.
        EXPECT_EQ(alert->informativeText().contains(QStringLiteral("<img src=\"") + fifo), c.showsTheAnswer)
            << alert->informativeText().toStdString();
        int plain = 0;
        for (QLabel* label : alert->findChildren<QLabel*>()) {
            // A message box also has labels that are hidden or carry no text, such as one for an
            // icon.
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
            // A real click on the text: were it laid out with a link, this could follow it.
            QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
            ++plain;
        }
        // Guards the loop above, which would pass without checking anything if no label were
        // found.
        EXPECT_EQ(plain, 2) << "the title and the answer";
        alert->button(QMessageBox::Ok)->click();
        QApplication::processEvents();
    }
    // The one page is the sign-in page of the link case. The failed checkout and portal requests
    // opened none, and neither did the clicks on the texts.
    EXPECT_TRUE(browser.opened.size() == 1 && browser.opened.first().scheme() != QStringLiteral("file"))
        << "only the sign-in page was opened";
    EXPECT_FALSE(trap.fired()) << "an alert opened the image the answer names";
}

TEST_F(AccountTabViewTest, TransactionsSheetShowsTheListOrTheEmptyState)
{
    signIn();
    AccountTabView view(auth.get(), api.get());
    view.show();
    // Meant for the first sheet alone; the second one below makes its own request and gets rows.
    backend.enqueueReply(QStringLiteral("/api/transactions"),
        FakeBackend::Reply::json({{QStringLiteral("transactions"), QJsonArray{}}}));
    find<QAbstractButton>(&view, "transactionsButton")->click();
    TransactionHistorySheet* sheet = nullptr;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        // Null until the sheet is open, so the condition waits for the window first and then for
        // its list.
        sheet = topLevel<TransactionHistorySheet>("transactionHistory");
        return sheet && !sheet->model().isLoading();
    }));
    EXPECT_TRUE(shown(sheet, "transactionsEmpty"));
    EXPECT_FALSE(shown(sheet, "transactionsTable"));
    EXPECT_EQ(find<KitLabel>(sheet, "transactionBalance")->text(), QStringLiteral("Guthaben: 60 Min · ~1 h 0 min"));
    // The keyboard has a place in the sheet from the first moment: with no
    // list, the close button, which Return presses.
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    auto* close = find<QAbstractButton>(sheet, "transactionsCloseButton");
    EXPECT_EQ(QApplication::focusWidget(), close);
    // Closed before the next sheet opens, so that the two do not compete for the keyboard focus.
    sheet->dismiss();

    // With rows the list has the keyboard, and Tab goes to the close button and back.
    TransactionHistorySheet withRows(nullptr, auth.get(), api.get());
    withRows.show();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !withRows.model().isLoading(); }));
    EXPECT_TRUE(shown(&withRows, "transactionsTable"));
    auto* table = find<QTableView>(&withRows, "transactionsTable");
    EXPECT_GT(table->model()->rowCount(), 0);
    withRows.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&withRows));
    EXPECT_EQ(QApplication::focusWidget(), table);
    // By default a QTableView uses Tab to move between its cells. Here it must leave the table, or
    // the close button could not be reached by keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), find<QAbstractButton>(&withRows, "transactionsCloseButton"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), table);
}

TEST_F(AccountTabViewTest, Screens)
{
    // Both providers, so that the google badge, its note and the unlink button are in the picture.
    signIn({QStringLiteral("email"), QStringLiteral("google")});
    {
        AccountTabView view(auth.get(), api.get());
        view.resize(760, 640);
        view.show();
        const QStringList clipped = ScreenShots::clippedTexts(&view);
        EXPECT_TRUE(clipped.isEmpty()) << qPrintable(clipped.join(QLatin1Char('\n')));
    }
    ScreenShots::render(QStringLiteral("account-signed-in"), [&] { return new AccountTabView(auth.get(), api.get()); },
        QSize(760, 640));

    // Rows that strain the layout: a large amount, a long description with a negative one, and a
    // zero without any description. The times come with milliseconds, without them, and as a bare
    // date.
    backend.setReply(QStringLiteral("/api/transactions"),
        FakeBackend::Reply::json({{QStringLiteral("transactions"),
            QJsonArray{tx("a", "topup", 123456, QStringLiteral("Guthaben-Paket 85 € (Stripe)"), "2024-05-01T10:00:00.123Z"),
                tx("b", "transcription", -150, QStringLiteral("Transkription: Wöchentliches Projekt-Update mit dem Kunden und dem ganzen Team"), "2024-05-03T10:00:00Z"),
                tx("c", "refund", 0, QString(), "2024-05-01")}}}));
    ScreenShots::render(QStringLiteral("account-transactions"), [&] {
        auto* sheet = new TransactionHistorySheet(nullptr, auth.get(), api.get());
        // Without the wait the picture would show the loading state instead of the rows.
        TestEnvironment::waitUntil([&] { return !sheet->model().isLoading(); });
        return sheet;
    }, QSize(580, 420));

    // Comes after the sheet's picture, which is taken with the session still there.
    auth->logout();
    {
        AccountTabView view(auth.get(), api.get());
        view.resize(760, 400);
        view.show();
        const QStringList clipped = ScreenShots::clippedTexts(&view);
        EXPECT_TRUE(clipped.isEmpty()) << qPrintable(clipped.join(QLatin1Char('\n')));
    }
    ScreenShots::render(QStringLiteral("account-signed-out"), [&] { return new AccountTabView(auth.get(), api.get()); },
        QSize(760, 400));
}
