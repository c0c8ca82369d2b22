/*
 * Exercises the account screen's state against a fake backend and a recording browser: checkout,
 * customer portal, balance refresh and unlinking Google. Each fixture test starts signed out with
 * a balance of 100 cents and an empty request log, and calls signIn() where it needs a session. An
 * action raises its own loading flag at once, and the tests wait for that flag to drop before they
 * read the error message, the requests or the opened pages. Time for the delayed balance refresh
 * comes from a manual clock, while backend answers still arrive asynchronously and have to be
 * waited for.
 */
#include "presentation/account/AccountViewModel.h"

#include "platform/AppLogger.h"
#include "support/CloudTestUtil.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
class AccountViewModelTest : public ::testing::Test, protected CloudSignInRig {
protected:
    ManualClock clock;
    // Declared after the clock, so it is set up on a finished clock and ends before that clock is
    // destroyed.
    ManualClock::Scope clockScope{clock};
    // Holds raw pointers from auth and api. As the last member it is destroyed first, while the
    // manual clock is still in place.
    std::unique_ptr<AccountViewModel> model;

    void SetUp() override
    {
        startSignInServices();
        backend.setBalanceCents(100);
        bool restored = false;
        // The answer comes through a callback that writes to a local variable, so SetUp must not
        // go on before it has run. If the wait times out, the fatal assertion keeps the test body
        // from running.
        auth->restoreSession([&] { restored = true; });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return restored; }));
        auth->logout(); // a session an earlier test left behind
        // Drops the requests made while restoring and logging out; the tests count from zero.
        backend.clearLog();
        model = std::make_unique<AccountViewModel>(auth.get(), api.get());
    }

    void signIn()
    {
        // Stores the fake's own tokens directly, without going through a login form, so the
        // backend can recognise the bearer header later.
        auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"),
            QStringLiteral("user-7"));
    }

    static QString log()
    {
        // Flushing comes first, so that lines still waiting to be written are part of what is
        // read.
        AppLogger::shared().flush();
        return TestEnvironment::readLog();
    }
};
}

TEST(AccountViewModelRules, PackagesAndGoogleLink)
{
    QStringList titles;
    // The order of the packages is part of the expectation, as is the German thousands dot,
    // although this test sets no locale itself.
    for (const auto& p : AccountViewModel::creditPackages())
        titles << AccountViewModel::packageTitle(p);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("600 Min · 10 €"), QStringLiteral("3.000 Min · 45 €"),
                          QStringLiteral("6.000 Min · 85 €")}));

    // The provider must match exactly: "Google" with a capital does not count, and an empty list
    // means not linked.
    EXPECT_TRUE(AccountViewModel::isGoogleLinked({QStringLiteral("email"), QStringLiteral("google")}));
    EXPECT_TRUE(AccountViewModel::isGoogleLinked({QStringLiteral("google")}));
    EXPECT_FALSE(AccountViewModel::isGoogleLinked({QStringLiteral("email")}));
    EXPECT_FALSE(AccountViewModel::isGoogleLinked({QStringLiteral("Google")}));
    EXPECT_FALSE(AccountViewModel::isGoogleLinked({}));
}

TEST_F(AccountViewModelTest, CheckoutSendsThePackageOpensThePageAndRefreshesTheBalanceOnceLater)
{
    signIn();
    model->openCheckout(5000);
    // The flag is already up when the call returns, so a button bound to it is blocked before any
    // answer arrives.
    EXPECT_TRUE(model->isLoadingCheckout());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isLoadingCheckout(); }));
    EXPECT_FALSE(model->checkoutErrorMessage());

    const auto sent = backend.requests(QStringLiteral("/api/checkout"));
    // Fatal, because the next lines index the first element.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QByteArray("POST"));
    EXPECT_EQ(sent[0].json(), (QJsonObject{{QStringLiteral("package_cents"), 5000}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + backend.accessToken().toUtf8());
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].path(), QStringLiteral("/checkout/session"));

    // The payment as the backend would book it: 100 + 5000 = 5100 cents. The app still holds the
    // older value until it asks again.
    backend.setBalanceCents(5100);
    // One millisecond before the delay is over nothing may have been asked; the single millisecond
    // added further down makes the timer due.
    clock.advance(AccountViewModel::balanceRefreshDelayMs - 1);
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/balance")), 0);
    // The holder carries the refresh: it runs even when the screen is gone.
    model.reset();
    clock.advance(1);
    // The manual clock only fires the timer. The reply itself takes real time, hence the wait.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return auth->balanceCents() == 5100; }));
    // Another minute brings no second request: the refresh runs once per checkout and does not
    // repeat.
    clock.advance(60000);
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/balance")), 1);
}

TEST_F(AccountViewModelTest, CheckoutAndPortalFailuresBecomeTheirMessagesAndLogLines)
{
    // The path does two jobs: it says where the reply is queued and whether the portal or the
    // checkout is started. An empty path queues nothing and runs the checkout.
    struct Case {
        const char* name;
        bool signedIn;
        QString path;
        FakeBackend::Reply reply;
        QString message;
    };
    // Two kinds of failure: calls that get no usable answer (no session, 503), and successful
    // answers whose address is refused, be it a file URL, plain http to another host or an empty
    // string.
    const Case cases[] = {
        {"no session", false, {}, {}, QStringLiteral("Nicht angemeldet. Bitte melde dich an.")},
        {"overloaded", true, QStringLiteral("/api/checkout"), FakeBackend::Reply::error(503, QStringLiteral("busy")),
            QStringLiteral("Die KI ist gerade überlastet. Bitte versuche es in einem Moment erneut.")},
        {"not a web page", true, QStringLiteral("/api/checkout"),
            FakeBackend::Reply::json({{QStringLiteral("checkout_url"), QStringLiteral("file:///etc/passwd")}}),
            QStringLiteral("Ungültige Antwort vom Server")},
        {"plain http elsewhere", true, QStringLiteral("/api/checkout"),
            FakeBackend::Reply::json({{QStringLiteral("checkout_url"), QStringLiteral("http://pay.example.com/x")}}),
            QStringLiteral("Ungültige Antwort vom Server")},
        {"empty portal", true, QStringLiteral("/api/stripe/portal"),
            FakeBackend::Reply::json({{QStringLiteral("portal_url"), QString()}}),
            QStringLiteral("Ungültige Antwort vom Server")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.signedIn)
            signIn();
        else
            auth->logout();
        // Cleared in each round, so the request count below belongs to this case alone.
        backend.clearLog();
        if (!c.path.isEmpty())
            backend.enqueueReply(c.path, c.reply);
        const bool portal = c.path == QStringLiteral("/api/stripe/portal");
        if (portal)
            model->openStripePortal();
        else
            model->openCheckout(1000);
        // Waits for the flag of the action just started; the other one was never raised and would
        // end the wait at once.
        ASSERT_TRUE(TestEnvironment::waitUntil(
            [&] { return portal ? !model->isLoadingPortal() : !model->isLoadingCheckout(); }));
        const auto message = portal ? model->portalErrorMessage() : model->checkoutErrorMessage();
        // Must hold before the optional is dereferenced.
        ASSERT_TRUE(message);
        EXPECT_EQ(*message, c.message);
        EXPECT_TRUE(log().contains((portal ? QStringLiteral("Portal failed: ") : QStringLiteral("Checkout failed: ")) + c.message));
        // The list is not reset between rounds, so it also shows that no earlier case opened a
        // page late.
        EXPECT_TRUE(browser.opened.isEmpty());
        // A missing session is noticed before anything is sent.
        if (!c.signedIn)
            EXPECT_EQ(backend.requests().size(), 0);
        // Starting again clears the old message first.
        portal ? model->clearPortalError() : model->clearCheckoutError();
    }
    EXPECT_EQ(clock.pendingTimers(), 0) << "no balance refresh after a failed checkout";
}

TEST_F(AccountViewModelTest, PortalAndCheckoutRunSideBySideWithTheirOwnFlags)
{
    signIn();
    model->openCheckout(1000);
    model->openStripePortal();
    // Starting the portal neither waits for the checkout nor resets its flag.
    EXPECT_TRUE(model->isLoadingCheckout());
    EXPECT_TRUE(model->isLoadingPortal());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isLoadingCheckout() && !model->isLoadingPortal(); }));
    // Only the number is checked, as either answer may come first.
    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/stripe/portal")), 1);
}

TEST_F(AccountViewModelTest, BalanceRefreshAndUnlinkReportThroughTheirOwnFields)
{
    signIn();
    model->refreshBalance();
    EXPECT_TRUE(model->isRefreshingBalance());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isRefreshingBalance(); }));
    // The value set at the backend in SetUp, now fetched for this session.
    EXPECT_EQ(auth->balanceCents(), 100);

    // A failed refresh keeps the last balance and says nothing.
    backend.enqueueReply(QStringLiteral("/api/balance"), FakeBackend::Reply::error(500, QStringLiteral("down")));
    model->refreshBalance();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isRefreshingBalance(); }));
    EXPECT_EQ(auth->balanceCents(), 100);

    auth->logout();
    model->unlinkGoogle();
    // Even without a session the flag is up right after the call; the error arrives later, so the
    // test has to wait for it.
    EXPECT_TRUE(model->isUnlinkingGoogle());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->isUnlinkingGoogle(); }));
    ASSERT_TRUE(model->unlinkErrorMessage());
    EXPECT_EQ(*model->unlinkErrorMessage(), QStringLiteral("Nicht angemeldet. Bitte melde dich an."));
    model->clearUnlinkError();
    EXPECT_FALSE(model->unlinkErrorMessage());
}
