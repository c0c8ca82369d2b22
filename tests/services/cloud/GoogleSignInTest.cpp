/*
 * Drives Google sign-in, account linking and unlinking through the auth service against a fake
 * backend, a fake hosted auth service and a fake browser, and checks which settings choose the
 * hosted project. A sign-in yields the address given to the browser, the fake hosted service turns
 * that address into a callback URL, and the test hands the callback back to the auth service. Two
 * results come out of this: one for the delivered callback and one for the waiting sign-in, so a
 * test has to wait for the second on its own. The tests then compare the session in memory, the
 * session file, the recorded requests and the log.
 */
#include "localization/L10n.h"
#include "platform/UserDefaults.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/CloudSessionFile.h"
#include "services/cloud/GoogleSignIn.h"
#include "services/cloud/HalvoraSupabaseClient.h"
#include "support/CloudTestUtil.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {
// One UUID in two spellings. The tests hand the lower-case form to the hosted service and expect
// the upper-case form in the session and its file, so the two constants are not interchangeable.
const QString kUserId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
const QString kUserIdText = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

// The rig is a protected base, so its members (auth, backend, hosted, browser) can be used
// directly in the test bodies.
class GoogleSignInTest : public ::testing::Test, protected CloudSignInRig {
protected:
    // Result of the sign-in begun last by startSignIn; empty as long as that sign-in is still
    // waiting.
    std::optional<CloudResult<void>> outcome;

    void SetUp() override
    {
        // Any sign-in that loads the balance ends up with 900. The value differs from zero because
        // zero is what a failed load is expected to leave.
        backend.setBalanceCents(900);
        startSignInServices();
    }

    // Starts a sign-in and returns the address the browser was given.
    QUrl startSignIn()
    {
        // Without the reset, awaitOutcome would return at once with the result of an earlier
        // sign-in in the same test.
        outcome.reset();
        const int before = int(browser.opened.size());
        auth->signInWithGoogle(nullptr, [this](CloudResult<void> r) { outcome = r; });
        EXPECT_EQ(browser.opened.size(), before + 1);
        // This holds even with browser.succeeds set to false: the sign-in still counts as pending
        // here and its failure arrives later, through outcome.
        EXPECT_TRUE(auth->googleSignIn().isPending());
        return browser.opened.isEmpty() ? QUrl() : browser.opened.last();
    }

    // Hands a URL to the handler as the application's URL handler does.
    CloudResult<void> deliver(const QUrl& url) { return deliver(url.toString(QUrl::FullyEncoded)); }
    // Blocks until the handler has answered, which also keeps the captured local alive for the
    // callback. If no answer comes, the expectation records a failure and a default result is
    // returned, so the test goes on.
    CloudResult<void> deliver(const QString& url)
    {
        std::optional<CloudResult<void>> handled;
        auth->handleOAuthCallback(url, nullptr, [&](CloudResult<void> r) { handled = r; });
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return handled.has_value(); }));
        return handled.value_or(CloudResult<void>());
    }

    // ASSERT_TRUE needs a void function and on failure leaves just this helper, not the test that
    // called it.
    void awaitOutcome() { ASSERT_TRUE(TestEnvironment::waitUntil([&] { return outcome.has_value(); })); }

    static QString log()
    {
        // Flushing first brings lines the logger may still be holding into the file before it is
        // read.
        AppLogger::shared().flush();
        return TestEnvironment::readLog();
    }
    // Counts over the whole log, so the number grows in the course of a test; callers compare
    // against a running total.
    static int ignoredLines() { return int(log().count(QStringLiteral("OAuth-Callback ignoriert"))); }
};
}

TEST_F(GoogleSignInTest, SignInFromSignedOutExchangesTheCodeWithTheVerifierAndStoresTheSession)
{
    const QUrl signIn = startSignIn();
    EXPECT_EQ(signIn.toString(QUrl::RemoveQuery), hosted.baseURL() + QStringLiteral("/auth/v1/authorize"));
    const QUrlQuery items(signIn);
    EXPECT_EQ(items.queryItemValue("provider"), QStringLiteral("google"));
    EXPECT_EQ(items.queryItemValue("code_challenge_method"), QStringLiteral("s256"));
    const QString challenge = items.queryItemValue("code_challenge");
    // A SHA-256 digest has 32 bytes, and 256 bits at 6 bits per character need 43 base64url
    // characters once the padding is dropped.
    EXPECT_EQ(challenge.size(), 43);
    // The redirect address travels as a parameter inside the authorize address. It has its own
    // query, which must hold the state and nothing else.
    const QUrl redirect = FakeHostedAuth::redirectOf(signIn);
    EXPECT_EQ(redirect.toString(QUrl::RemoveQuery), QStringLiteral("halvora://auth-callback"));
    EXPECT_EQ(QUrlQuery(redirect).queryItems().size(), 1);
    EXPECT_GE(QUrlQuery(redirect).queryItemValue("state").size(), 22);

    const QUrl callback = hosted.authorize(signIn, {kUserId, QStringLiteral("gina@example.com")});
    // This result says that the callback was handled. Whether the sign-in succeeded is told by
    // outcome, checked next.
    EXPECT_TRUE(deliver(callback).ok());
    awaitOutcome();
    ASSERT_TRUE(outcome->ok()) << outcome->error().description().toStdString();
    EXPECT_FALSE(auth->googleSignIn().isPending());

    const auto exchanges = hosted.requests();
    // An assertion rather than an expectation, since the lines below index the first request.
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges[0].query, QStringLiteral("grant_type=pkce"));
    EXPECT_EQ(exchanges[0].headers.value("apikey"), hosted.publicKey().toUtf8());
    EXPECT_EQ(exchanges[0].body.value("auth_code").toString(), QStringLiteral("code-1"));
    const QString verifier = exchanges[0].body.value("code_verifier").toString();
    // Repeats the PKCE calculation: the hash of the verifier sent with the code must equal the
    // challenge sent through the browser. A verifier from any other sign-in would give a different
    // value.
    EXPECT_EQ(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
        challenge.toLatin1());

    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->userId(), std::optional<QString>(kUserIdText));
    EXPECT_EQ(auth->userEmail(), std::optional<QString>(QStringLiteral("gina@example.com")));
    // The order counts: the list is compared element by element, and the session file holds the
    // same order joined with a comma.
    EXPECT_EQ(auth->linkedProviders(), (QStringList{"email", "google"}));
    EXPECT_EQ(auth->balanceCents(), 900);
    const auto file = CloudSessionFile::read();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->value("linked_providers"), QStringLiteral("email,google"));
    EXPECT_EQ(file->value("user_id"), kUserIdText);
    EXPECT_EQ(file->value("access_token"), backend.accessToken());

    // The same callback once more is a replay: nothing happens but one line.
    EXPECT_TRUE(deliver(callback).ok());
    // The count stays at one because the first delivery ended the pending sign-in, so its state no
    // longer matches anything and no second exchange is made.
    EXPECT_EQ(hosted.requests().size(), 1);
    EXPECT_EQ(ignoredLines(), 1);

    // Read after the replay, so the checks below cover the log lines of both deliveries.
    const QString text = log();
    EXPECT_FALSE(text.contains(backend.accessToken()));
    EXPECT_FALSE(text.contains(QStringLiteral("code-1")));
    EXPECT_FALSE(text.contains(verifier));
}

// An ignored callback still answers ok, so the result alone proves nothing. What shows the refusal
// is the extra log line, the sign-in that keeps waiting and the absence of any exchange or
// session.
TEST_F(GoogleSignInTest, ForeignCallbacksAreIgnoredWithOneLineEach)
{
    // Nothing pending: even a well-formed callback is refused.
    EXPECT_TRUE(deliver(QStringLiteral("halvora://auth-callback?code=stolen&state=x")).ok());
    EXPECT_EQ(ignoredLines(), 1);

    const QUrl signIn = startSignIn();
    // The real state of the waiting sign-in goes into most of the URLs below, so that those fail
    // on their address or on the doubled state and not on a wrong value.
    const QString state = QUrlQuery(FakeHostedAuth::redirectOf(signIn)).queryItemValue("state");
    // In order: no state, a wrong state, the right state given twice, another host, an extra path,
    // no double slash (so auth-callback is parsed as a path and not as a host), and another
    // scheme.
    const QString forged[] = {
        QStringLiteral("halvora://auth-callback?code=c"),
        QStringLiteral("halvora://auth-callback?code=c&state=wrong"),
        QStringLiteral("halvora://auth-callback?code=c&state=") + state + QStringLiteral("&state=") + state,
        QStringLiteral("halvora://evil-host?code=c&state=") + state,
        QStringLiteral("halvora://auth-callback/elsewhere?code=c&state=") + state,
        QStringLiteral("halvora:auth-callback?code=c&state=") + state,
        QStringLiteral("https://auth-callback?code=c&state=") + state,
    };
    // Starts at one for the callback refused before the sign-in began. The seven URLs then take
    // the count from 2 to 8.
    int expected = 1;
    for (const QString& url : forged) {
        EXPECT_TRUE(deliver(url).ok()) << url.toStdString();
        EXPECT_EQ(ignoredLines(), ++expected) << url.toStdString();
        // A forged callback must not use up the sign-in either, or the genuine one arriving later
        // would be ignored.
        EXPECT_TRUE(auth->googleSignIn().isPending()) << url.toStdString();
    }
    EXPECT_TRUE(hosted.requests().isEmpty());
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(CloudSessionFile::read().has_value());
    EXPECT_FALSE(outcome.has_value());
    // Five of the forged URLs carried the real state, so a log line quoting the URL it refused
    // would be caught here.
    EXPECT_FALSE(log().contains(state));
}

TEST_F(GoogleSignInTest, ACodeIssuedForAnotherChallengeFailsTheSignInAndChangesNothing)
{
    const QUrl signIn = startSignIn();
    // An attacker's own sign-in, completed with the victim's state.
    QUrl attackers = signIn;
    QUrlQuery q(signIn);
    // The old challenge has to go first: addQueryItem appends and does not replace, which would
    // leave two challenges in the address.
    q.removeQueryItem("code_challenge");
    // Has the length of a real challenge, so it differs from the right one in value and not in
    // form.
    q.addQueryItem("code_challenge", QStringLiteral("A").repeated(43));
    attackers.setQuery(q);
    // The redirect parameter was left alone, so the callback carries the state the waiting sign-in
    // expects. It passes the state check and fails later, at the code exchange.
    const QUrl callback = hosted.authorize(attackers, {kUserId, QStringLiteral("mallory@example.com")});
    EXPECT_TRUE(deliver(callback).ok()) << "the waiting sign-in reports it";
    awaitOutcome();
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().description(), L10n::serverError(QStringLiteral("code challenge does not match previously saved code verifier")));
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(CloudSessionFile::read().has_value());

    // Refused at Google: the service's description comes back.
    startSignIn();
    // The denial is built from the address opened last, so it carries the current state and
    // reaches the waiting sign-in instead of being ignored.
    EXPECT_TRUE(deliver(FakeHostedAuth::deny(browser.opened.last())).ok());
    awaitOutcome();
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().description(), L10n::serverError(QStringLiteral("The user denied access")));
    EXPECT_FALSE(auth->isLoggedIn());
}

// The Google account has the same user id as the session already active, so the sign-in must add
// the provider and leave token, email address and balance alone.
TEST_F(GoogleSignInTest, LinkingTheSignedInAccountOnlyAddsGoogleOnce)
{
    backend.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), kUserIdText);
    std::optional<CloudResult<void>> login;
    auth->login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) { login = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return login.has_value(); }));
    ASSERT_TRUE(login->ok());
    const QString tokenBefore = auth->getAccessToken().value();
    // Distinct tokens make a mix-up visible: if linking took over the hosted session, the access
    // token compared below would change.
    hosted.setSessionTokens(QStringLiteral("other-access"), QStringLiteral("other-refresh"));
    // Differs from the backend's 900, so a balance loaded again during linking would show.
    auth->updateBalance(321);

    // The second round meets an account that already has Google linked; the list must not gain a
    // second entry.
    for (int round = 0; round < 2; ++round) {
        deliver(hosted.authorize(startSignIn(), {kUserId, QStringLiteral("anna@gmail.example")}));
        awaitOutcome();
        ASSERT_TRUE(outcome->ok());
    }
    EXPECT_EQ(auth->linkedProviders(), (QStringList{"email", "google"}));
    EXPECT_EQ(auth->getAccessToken().value(), tokenBefore);
    EXPECT_EQ(auth->userEmail(), std::optional<QString>(QStringLiteral("anna@example.com")));
    EXPECT_EQ(auth->balanceCents(), 321);
    EXPECT_EQ(CloudSessionFile::read()->value("linked_providers"), QStringLiteral("email,google"));
    // One line for each of the two rounds, which shows that both took the path for an already
    // active session.
    EXPECT_EQ(log().count(QStringLiteral("[INFO] [CloudAuthService] OAuth-Callback: Session bereits aktiv für ") + kUserIdText), 2);
}

TEST_F(GoogleSignInTest, AnotherAccountIsReplacedAndABalanceFailureMeansZero)
{
    // Puts a session for a different user id in place directly, without a login, so the sign-in
    // below has something to replace.
    auth->saveSession(QStringLiteral("old-access"), QStringLiteral("old-refresh"), QStringLiteral("old@example.com"),
        QStringLiteral("OLD-ID"));
    auth->setLinkedProviders({QStringLiteral("apple")});
    auth->updateBalance(500);
    // Makes the balance request after the sign-in fail. The sign-in itself is still expected to
    // succeed.
    backend.setReply(QStringLiteral("/api/balance"), FakeBackend::Reply::error(500, QStringLiteral("kaputt")));

    deliver(hosted.authorize(startSignIn(), {kUserId, QString()}));
    awaitOutcome();
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(auth->userId(), std::optional<QString>(kUserIdText));
    EXPECT_EQ(auth->userEmail(), std::optional<QString>(QString(""))) << "no address is saved as empty text";
    // The provider stored before the change of account is kept, and the new ones are added after
    // it.
    EXPECT_EQ(auth->linkedProviders(), (QStringList{"apple", "email", "google"}));
    EXPECT_EQ(auth->getAccessToken().value(), backend.accessToken());
    // The 500 set above belonged to the replaced account and must not be shown for the new one.
    EXPECT_EQ(auth->balanceCents(), 0);
    EXPECT_EQ(CloudSessionFile::read()->value("email"), QString(""));
    EXPECT_TRUE(log().contains(QStringLiteral("[WARNING] [CloudAuthService] Balance laden nach OAuth fehlgeschlagen: ")
        + L10n::serverError(QStringLiteral("kaputt"))));
}

TEST_F(GoogleSignInTest, CancelTimeOutAndMissingBrowserEndTheWait)
{
    ManualClock clock;
    // While the scope lives, the sign-in timeout follows the manual clock, so the test reaches it
    // by advancing and not by waiting.
    ManualClock::Scope scope(clock);

    // The address is kept so that its callback can be delivered after the sign-in has been
    // cancelled.
    const QUrl first = startSignIn();
    auth->googleSignIn().cancel();
    // Checked without waiting: cancel reports to the callback before it returns.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->error().isCancelled());
    EXPECT_FALSE(auth->googleSignIn().isPending());
    deliver(hosted.authorize(first, {kUserId, QStringLiteral("x@example.com")}));
    EXPECT_TRUE(hosted.requests().isEmpty()) << "a cancelled sign-in takes no callback";

    startSignIn();
    // Tests both sides of the limit: one millisecond before it the sign-in still waits, and the
    // next millisecond ends it.
    clock.advance(GoogleSignIn::timeoutMs - 1);
    EXPECT_FALSE(outcome.has_value());
    clock.advance(1);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->error().isCancelled());
    EXPECT_FALSE(auth->googleSignIn().isPending());

    // A second sign-in replaces the first, which ends as cancelled.
    std::optional<CloudResult<void>> older;
    // Uses its own variable, because startSignIn resets outcome and will store the result of the
    // newer sign-in there.
    auth->signInWithGoogle(nullptr, [&](CloudResult<void> r) { older = r; });
    startSignIn();
    ASSERT_TRUE(older.has_value());
    EXPECT_TRUE(older->error().isCancelled());
    // Ends the replacement too, so that the next sign-in starts with nothing pending.
    auth->googleSignIn().cancel();

    browser.succeeds = false;
    startSignIn();
    awaitOutcome();
    EXPECT_FALSE(outcome->ok());
    // A browser that cannot be opened is a real failure, which callers can tell apart from a
    // cancelled sign-in.
    EXPECT_FALSE(outcome->error().isCancelled());
    EXPECT_FALSE(auth->googleSignIn().isPending());
    // Five endings: the first cancel, the timeout, the replaced sign-in, the cancel of its
    // replacement and the browser failure.
    EXPECT_EQ(log().count(QStringLiteral("[WARNING] [CloudAuthService] OAuth abgebrochen oder fehlgeschlagen: ")), 5);
    EXPECT_FALSE(auth->isLoggedIn());
}

TEST_F(GoogleSignInTest, UnlinkKeepsTheRemainingProvidersAndRefreshesAnExpiredSession)
{
    // Uses the tokens the backend currently accepts, so the first unlink needs no refresh.
    auth->saveSession(backend.accessToken(), backend.refreshToken(), QStringLiteral("anna@example.com"), kUserIdText);
    auth->setLinkedProviders({QStringLiteral("email"), QStringLiteral("google")});

    // Turns the asynchronous call into one that waits and returns the result, so each stage below
    // reads as a single step.
    auto unlink = [&] {
        std::optional<CloudResult<void>> r;
        auth->unlinkGoogle(nullptr, [&](CloudResult<void> x) { r = x; });
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return r.has_value(); }));
        return r.value_or(CloudResult<void>());
    };
    ASSERT_TRUE(unlink().ok());
    EXPECT_EQ(auth->linkedProviders(), QStringList{"email"});
    EXPECT_EQ(CloudSessionFile::read()->value("linked_providers"), QStringLiteral("email"));
    EXPECT_TRUE(log().contains(QStringLiteral("[INFO] [CloudAuthService] Google-Provider getrennt. Verbleibend: [\"email\"]")));

    auth->setLinkedProviders({QStringLiteral("email"), QStringLiteral("google")});
    // The stored token is now out of date. The unlink has to refresh it once and then try again
    // with the new one.
    backend.expireAccessToken();
    ASSERT_TRUE(unlink().ok());
    // A total of one also shows that the first unlink got by without a refresh.
    EXPECT_EQ(backend.requestCount(QStringLiteral("/api/auth/refresh")), 1);
    EXPECT_EQ(auth->getAccessToken().value(), backend.accessToken());
    EXPECT_TRUE(log().contains(
        QStringLiteral("[INFO] [CloudAuthService] Google-Provider getrennt (nach Token-Refresh). Verbleibend: [\"email\"]")));

    // Refused by the backend: the providers stay.
    auth->setLinkedProviders({QStringLiteral("email"), QStringLiteral("google")});
    // The reply's own text does not reach the user: status 429 is expected to give the fixed
    // German message checked below.
    backend.setReply(QStringLiteral("/api/auth/unlink-google"), FakeBackend::Reply::error(429, QStringLiteral("slow down")));
    const auto refused = unlink();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().description(), L10n::serverError(QStringLiteral("Zu viele Versuche. Bitte warte einen Moment.")));
    EXPECT_EQ(auth->linkedProviders(), (QStringList{"email", "google"}));

    // Signed out: one refresh attempt, which cannot succeed, and unauthorized.
    auth->logout();
    const auto signedOut = unlink();
    ASSERT_FALSE(signedOut.ok());
    // The kind is compared and not the text, since callers can react to this case by asking for a
    // new login.
    EXPECT_TRUE(signedOut.error().is(CloudAPIError::Kind::Unauthorized));
}

// Walks through the order of precedence: bundled defaults, then stored settings over them, then
// environment variables over both.
TEST(HalvoraSupabaseClientTest, ProjectAddressAndKeyAreSettingsWithBundledDefaults)
{
    // Clears values that the shell running the tests may have set, which would hide the bundled
    // defaults.
    qunsetenv("HALVORA_AUTH_URL");
    qunsetenv("HALVORA_AUTH_KEY");
    // Kept for the last check, where a refused address must lead back to this value.
    const QString url = HalvoraSupabaseClient::projectURLFromEnvironment();
    EXPECT_EQ(url.size(), 40);
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://")));
    const QString key = HalvoraSupabaseClient::publicKeyFromEnvironment();
    EXPECT_EQ(key.size(), 208);
    EXPECT_EQ(key.split(QLatin1Char('.')).size(), 3);

    UserDefaults::standard().setString(QStringLiteral("auth.projectURL"), QStringLiteral("https://auth.example.org/"));
    UserDefaults::standard().setString(QStringLiteral("auth.publicKey"), QStringLiteral("k1"));
    // The trailing slash is removed, so that a path such as /auth/v1/authorize can be appended
    // without doubling it.
    EXPECT_EQ(HalvoraSupabaseClient::projectURLFromEnvironment(), QStringLiteral("https://auth.example.org"));
    EXPECT_EQ(HalvoraSupabaseClient::publicKeyFromEnvironment(), QStringLiteral("k1"));

    // The stored settings are still in place, so these results show that the environment wins.
    // Plain http is accepted here because the address is the loopback one.
    qputenv("HALVORA_AUTH_URL", "http://127.0.0.1:9/");
    qputenv("HALVORA_AUTH_KEY", "k2");
    EXPECT_EQ(HalvoraSupabaseClient::projectURLFromEnvironment(), QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(HalvoraSupabaseClient::publicKeyFromEnvironment(), QStringLiteral("k2"));

    // Plain http to anywhere but this machine would expose the sign-in.
    qputenv("HALVORA_AUTH_URL", "http://auth.example.org");
    // The fallback is the bundled address, not the stored setting, although that one is still set
    // and uses https.
    EXPECT_EQ(HalvoraSupabaseClient::projectURLFromEnvironment(), url);
}
