/*
 * Runs CloudAuthService through a real CloudAPIService against a fake HTTP backend and checks what
 * each step leaves behind: the service's state, the requests the backend saw, the session file,
 * the keychain items and the log. Calls report back through callbacks, so tests start one, pump
 * events with waitUntil and only then check. A start of the app is played by creating a new
 * service and calling restoreSession, which looks at the session file first and at the legacy
 * keychain after that. Backend, file path, keychain, language and log are shared by the services
 * of a test, so what one service stores is what the next one finds.
 */
#include "localization/LocalizationService.h"
#include "platform/Paths.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/CloudSessionFile.h"
#include "support/CloudTestUtil.h"
#include "support/FakeBackend.h"
#include "support/FifoTrap.h"
#include "support/FileReads.h"
#include "support/ManualClock.h"
#include "support/MemoryLegacyKeychain.h"
#include "support/OddFiles.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"

#include <QFile>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {
// Member order matters: api takes its address from fake, so fake must be constructed first and
// destroyed last. Services are locals of the test bodies and hold a plain pointer to api, which
// outlives them because fixture members go after the body has ended.
class CloudAuthServiceTest : public ::testing::Test {
protected:
    FakeBackend fake;
    CloudAPIService api {fake.baseURL()};
    MemoryLegacyKeychain keychain;

    void SetUp() override { fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7")); }

    // A second call within one test stands for a restart: the new service shares no memory state
    // with the first and must get its session from the file or the keychain.
    std::unique_ptr<CloudAuthService> makeAuth() { return std::make_unique<CloudAuthService>(&api); }

    // Returns once the callback has run, so callers can check the outcome directly. A failed
    // ASSERT leaves only this helper, not the calling test, which then goes on with its own
    // checks.
    void restore(CloudAuthService& auth)
    {
        bool done = false;
        auth.restoreSession([&] { done = true; });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        EXPECT_FALSE(auth.isRestoringSession());
    }

    void writeSession(const QMap<QString, QString>& values) { ASSERT_TRUE(CloudSessionFile::write(values)); }

    // Takes the tokens the backend holds at the moment of the call. A test that wants a stale
    // token on disk writes this first and expires the token afterwards. Providers are one
    // comma-separated string, as in the file.
    QMap<QString, QString> storedSession(const QString& providers = QStringLiteral("email,google"))
    {
        return {{"access_token", fake.accessToken()}, {"refresh_token", fake.refreshToken()},
            {"email", "anna@example.com"}, {"user_id", "user-7"}, {"linked_providers", providers}};
    }

    // Gives the permission bits without the file type: a regular file with st_mode 0100600 yields
    // 0600. A missing path gives -1, which no expected mode equals, so the comparison fails
    // instead of passing by chance.
    static int mode(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 07777);
    }

    // Flushes first, so that lines logged just before the call are in the text that is read.
    static QString log()
    {
        AppLogger::shared().flush();
        return TestEnvironment::readLog();
    }
};
}

// Follows a sign-in from the request to the disk: login, then balance with the new token, then the
// callback.
TEST_F(CloudAuthServiceTest, LoginStoresAPrivateSessionAndLoadsTheBalance)
{
    ::umask(0); // the file must be private whatever the process's umask
    fake.setBalanceCents(2500);
    auto auth = makeAuth();
    std::optional<CloudResult<void>> result;
    auth->login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) { result = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok());

    const auto requests = fake.requests();
    // No further wait stands between the callback and this count, so the callback must come after
    // the balance has been loaded, not right after the login answer.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/auth/login"));
    // There is no token yet at login; the next request must already carry the one just received.
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/api/balance"));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer " + fake.accessToken().toUtf8());
    EXPECT_TRUE(requests[1].header("User-Agent").startsWith("Halvora/"));
    EXPECT_TRUE(requests[1].header("User-Agent").contains(") Linux/"));

    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->balanceCents(), 2500);
    EXPECT_EQ(auth->userEmail(), std::optional<QString>(QStringLiteral("anna@example.com")));
    EXPECT_EQ(auth->userId(), std::optional<QString>(QStringLiteral("user-7")));
    EXPECT_EQ(auth->linkedProviders(), QStringList{QStringLiteral("email")});
    EXPECT_EQ(auth->getAccessToken().value(), fake.accessToken());

    // With a umask of 0 nothing is masked away, so 0600 and 0700 can only come from modes the code
    // sets itself. Under a usual umask of 077 this check would pass even without them.
    EXPECT_EQ(mode(CloudSessionFile::path()), 0600);
    EXPECT_EQ(mode(Paths::dataDir()), 0700);
    QFile file(CloudSessionFile::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    // Compares the whole object, so an additional key in the file fails the test just as a missing
    // one does.
    EXPECT_EQ(stored, (QJsonObject{{"access_token", fake.accessToken()}, {"refresh_token", fake.refreshToken()},
                          {"email", "anna@example.com"}, {"user_id", "user-7"}, {"linked_providers", "email"}}));
    // Hidden files are listed too, so a temporary file left over from writing would show up here.
    EXPECT_EQ(QDir(Paths::dataDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cloud_session.json")});

    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("[INFO] [CloudAuthService] Cloud: Angemeldet als anna@example.com")));
    // The address may appear in the log, the tokens may not.
    EXPECT_FALSE(text.contains(fake.accessToken()));
    EXPECT_FALSE(text.contains(fake.refreshToken()));
}

// Two halves with one service: a refused login leaves no state and no file, while a login whose
// balance request fails still succeeds.
TEST_F(CloudAuthServiceTest, FailedLoginChangesNothingAndBalanceFailureMeansZero)
{
    auto auth = makeAuth();
    std::optional<CloudResult<void>> result;
    auth->login(QStringLiteral("anna@example.com"), QStringLiteral("falsch"), nullptr, [&](CloudResult<void> r) { result = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error().description(), QStringLiteral("E-Mail-Adresse oder Passwort ist falsch."));
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(QFile::exists(CloudSessionFile::path()));

    fake.setReply(QStringLiteral("/api/balance"), FakeBackend::Reply::error(500, QStringLiteral("x")));
    // Plants a balance other than zero. Without it the final check for 0 could pass simply because
    // nothing had ever set the balance.
    auth->updateBalance(77);
    // The old result must go, or the next waitUntil would return at once with the answer of the
    // first login.
    result.reset();
    auth->login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) { result = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->ok());
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->balanceCents(), 0);
}

// Maps backend failures to the text a user sees, in both languages, and checks that the technical
// detail is found in the log instead.
TEST_F(CloudAuthServiceTest, SignInFailuresReadInPlainWordsAndTheDetailGoesToTheLog)
{
    auto auth = makeAuth();
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        const char* german;
        const char* english;
    };
    // Five replies, each tried in German and English, make ten logins. Status 400 with the
    // credentials message and a plain 401 must give the same text, and so must broken JSON and
    // valid JSON without tokens.
    const Case cases[] = {
        {"wrong password (400)", FakeBackend::Reply::error(400, QStringLiteral("Invalid login credentials")),
            "E-Mail-Adresse oder Passwort ist falsch.", "The email address or password is wrong."},
        {"wrong password (401)", FakeBackend::Reply::error(401, QStringLiteral("Unauthorized")),
            "E-Mail-Adresse oder Passwort ist falsch.", "The email address or password is wrong."},
        {"dropped connection", FakeBackend::Reply::drop(), "Die Verbindung zum Server wurde unterbrochen. Bitte versuche es erneut.",
            "The connection to the server was interrupted. Please try again."},
        {"malformed answer", FakeBackend::Reply::raw(200, "{\"access_token\": ", "application/json"), "Ungültige Antwort vom Server",
            "Invalid response from the server"},
        {"answer without tokens", FakeBackend::Reply::json({{"user", QJsonObject {}}}), "Ungültige Antwort vom Server",
            "Invalid response from the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.setReply(QStringLiteral("/api/auth/login"), c.reply);
        for (const QString& language : {QStringLiteral("de"), QStringLiteral("en")}) {
            // Set before the login, so the error is both created and described in this language.
            LocalizationService::shared().setLanguage(language);
            std::optional<CloudResult<void>> result;
            auth->login(QStringLiteral("anna@example.com"), QStringLiteral("falsch"), nullptr, [&](CloudResult<void> r) { result = r; });
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return result.has_value(); }));
            ASSERT_FALSE(result->ok());
            // The expected texts contain umlauts and are UTF-8 bytes, hence fromUtf8 before the
            // comparison.
            EXPECT_EQ(result->error().description(), QString::fromUtf8(language == QLatin1String("de") ? c.german : c.english));
        }
        // The localization service is shared by the whole process and other tests expect German
        // texts, so the language is put back.
        LocalizationService::shared().setLanguage(QStringLiteral("de"));
        EXPECT_FALSE(auth->isLoggedIn());
    }
    // Other refusals keep the auth service's words: the sign-in sheet tells an
    // unconfirmed e-mail by them.
    fake.setReply(QStringLiteral("/api/auth/login"), FakeBackend::Reply::error(400, QStringLiteral("Email not confirmed")));
    std::optional<CloudResult<void>> result;
    auth->login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) { result = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->error().description().contains(QStringLiteral("Email not confirmed")));

    AppLogger::shared().flush();
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Sign-in refused (HTTP 400): Invalid login credentials")));
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid auth response"))) << "the parser's verdict stays in the log";
    // The password used above is also a word of the German message, so this check fails as well if
    // the translated text gets into the log.
    EXPECT_FALSE(log.contains(QStringLiteral("falsch"))) << "never the password";
}

// The stored token is refused with 401, the refresh that follows fails with 500, and the service
// ends the session as a logout would: file, state and keychain items are gone.
TEST_F(CloudAuthServiceTest, RestartWithRejectedTokenAndFailedRefreshSignsOut)
{
    writeSession(storedSession());
    keychain.set(QStringLiteral("user_id"), "old");
    fake.setReply(QStringLiteral("/api/balance"), FakeBackend::Reply::error(401, QStringLiteral("jwt expired")));
    fake.setReply(QStringLiteral("/api/auth/refresh"), FakeBackend::Reply::error(500, QStringLiteral("down")));
    auto auth = makeAuth();
    int restoringChanges = 0;
    // Connected after construction, when the flag is already true. The one change counted below is
    // therefore the switch to false at the end of the restore.
    QObject::connect(auth.get(), &CloudAuthService::isRestoringSessionChanged, [&] { ++restoringChanges; });
    EXPECT_TRUE(auth->isRestoringSession());
    restore(*auth);

    EXPECT_TRUE(log().contains(QStringLiteral("[WARNING] [CloudAuthService] Cloud: Token-Refresh fehlgeschlagen, Session beendet")));
    EXPECT_TRUE(log().contains(QStringLiteral("Cloud: Abgemeldet")));
    EXPECT_FALSE(QFile::exists(CloudSessionFile::path()));
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_FALSE(auth->userEmail().has_value());
    EXPECT_TRUE(auth->linkedProviders().isEmpty());
    EXPECT_EQ(auth->getAccessToken().error().kind(), CloudAPIError::Kind::Unauthorized);
    // Only one item was set, yet five removals are recorded: the logout removes each known account
    // without looking whether it exists.
    EXPECT_EQ(keychain.removed().size(), 5);
    EXPECT_EQ(restoringChanges, 1);
    // A failed refresh is not tried again.
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/auth/refresh")), 1);
    // The access token was just refused, so the refresh goes without it; the refresh token travels
    // in the JSON body.
    EXPECT_FALSE(fake.requests(QStringLiteral("/api/auth/refresh")).first().hasHeader("Authorization"));
}

// Same start as with a failed refresh, but here the backend grants new tokens, and they must
// replace the old ones in memory and on disk without losing the other fields.
TEST_F(CloudAuthServiceTest, RestartWithRejectedTokenRefreshesAndKeepsProviders)
{
    // Kept aside because the refresh also changes the refresh token; afterwards the backend only
    // knows the new one.
    const QString oldRefresh = fake.refreshToken();
    // The empty entry between the commas must be dropped when read, and the file must be written
    // back as "email,google".
    writeSession(storedSession(QStringLiteral("email,,google")));
    // The file was written before this, so it holds the token the backend refuses from now on.
    fake.expireAccessToken();
    fake.setBalanceCents(4200);
    auto auth = makeAuth();
    restore(*auth);

    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->balanceCents(), 4200);
    EXPECT_EQ(auth->linkedProviders(), (QStringList{"email", "google"}));
    EXPECT_EQ(fake.requests(QStringLiteral("/api/auth/refresh")).first().json().value("refresh_token").toString(), oldRefresh);
    const auto stored = CloudSessionFile::read();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value("access_token"), fake.accessToken());
    EXPECT_EQ(stored->value("refresh_token"), fake.refreshToken());
    EXPECT_NE(stored->value("refresh_token"), oldRefresh);
    EXPECT_EQ(stored->value("linked_providers"), QStringLiteral("email,google"));
    EXPECT_EQ(stored->value("email"), QStringLiteral("anna@example.com"));
    EXPECT_EQ(mode(CloudSessionFile::path()), 0600);

    // The next start uses the new tokens directly.
    fake.clearLog();
    // A refresh count of 0 for this second service shows that the new tokens were really saved,
    // not just held by the first one.
    auto again = makeAuth();
    restore(*again);
    EXPECT_TRUE(again->isLoggedIn());
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/auth/refresh")), 0);
    EXPECT_EQ(again->linkedProviders(), (QStringList{"email", "google"}));
}

// A dropped connection says nothing about the token, so unlike a 401 it must not end the session.
// The balance is then 0.
TEST_F(CloudAuthServiceTest, RestartOfflineStaysSignedInAndProvidersDefaultToEmail)
{
    QMap<QString, QString> session = storedSession();
    session.remove("linked_providers");
    session.remove("email");
    writeSession(session);
    fake.setReply(QStringLiteral("/api/balance"), FakeBackend::Reply::drop());
    auto auth = makeAuth();
    restore(*auth);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->balanceCents(), 0);
    // The key is missing from the file, so there is no value at all; an empty string in the file
    // would count as present.
    EXPECT_FALSE(auth->userEmail().has_value());
    EXPECT_EQ(auth->linkedProviders(), QStringList{QStringLiteral("email")});
    // The default is also written back to the file, even though the backend could not be reached.
    EXPECT_EQ(CloudSessionFile::read()->value("linked_providers"), QStringLiteral("email"));
}

TEST_F(CloudAuthServiceTest, FirstStartWithoutAnySessionMakesNoRequest)
{
    auto auth = makeAuth();
    restore(*auth);
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(CloudSessionFile::path()));

    bool done = false;
    auth->refreshBalance([&] { done = true; });
    // Checked without waiting: with no session, refreshBalance calls back before it returns and
    // sends nothing.
    EXPECT_TRUE(done);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(CloudAuthServiceTest, LegacyKeychainSessionIsMovedOnce)
{
    // A file without a refresh token does not count; the single keychain items do.
    writeSession({{"access_token", "stale"}});
    // Three of the four single items are set. The address is left out on purpose, so that it comes
    // out below as an empty string.
    keychain.set(QStringLiteral("access_token"), fake.accessToken().toUtf8());
    keychain.set(QStringLiteral("refresh_token"), fake.refreshToken().toUtf8());
    keychain.set(QStringLiteral("user_id"), "user-7");
    auto auth = makeAuth();
    restore(*auth);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_EQ(auth->userEmail(), std::optional<QString>(QString(""))); // present but empty
    EXPECT_EQ(auth->linkedProviders(), QStringList{QStringLiteral("email")});
    EXPECT_TRUE(keychain.accounts().isEmpty());
    // Five accounts are removed although three were set: the whole-session item and the missing
    // address are removed too.
    EXPECT_EQ(keychain.removed().size(), 5);
    const auto stored = CloudSessionFile::read();
    EXPECT_EQ(*stored, (QMap<QString, QString>{{"access_token", fake.accessToken()}, {"refresh_token", fake.refreshToken()},
                           {"email", ""}, {"user_id", "user-7"}, {"linked_providers", "email"}}));
    EXPECT_EQ(mode(CloudSessionFile::path()), 0600);
}

// A keychain item that holds the entire session as JSON wins over the single items. Those are then
// neither read into the session nor removed, so user_id stays in the keychain and the service has
// no user id.
TEST_F(CloudAuthServiceTest, LegacyWholeSessionItemIsWrittenUnchanged)
{
    const QByteArray item = QJsonDocument(QJsonObject{{"access_token", fake.accessToken()}, {"refresh_token", fake.refreshToken()},
                                              {"email", "anna@example.com"}, {"extra", "kept"}})
                                .toJson();
    keychain.set(QStringLiteral("cloud_session"), item);
    keychain.set(QStringLiteral("user_id"), "untouched");
    auto auth = makeAuth();
    restore(*auth);
    EXPECT_TRUE(auth->isLoggedIn());
    EXPECT_FALSE(auth->userId().has_value());
    EXPECT_EQ(keychain.removed(), QStringList{QStringLiteral("cloud_session")});
    EXPECT_TRUE(keychain.contains(QStringLiteral("user_id")));
    // Keys the service has no accessor for must survive the move into the file.
    EXPECT_EQ(CloudSessionFile::read()->value("extra"), QStringLiteral("kept"));
}

TEST_F(CloudAuthServiceTest, HangingSecretStoreCountsAsNoSession)
{
    ManualClock clock;
    // Time moves only through clock.advance within this scope, so the timeout is reached without
    // really waiting.
    ManualClock::Scope scope(clock);
    keychain.setUnresponsive(true);
    auto auth = makeAuth();
    bool done = false;
    auth->restoreSession([&] { done = true; });
    // Gives pending events a chance to run; the restore must still be open afterwards.
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_TRUE(auth->isRestoringSession());
    clock.advance(CloudAuthService::legacyKeychainTimeoutMs);
    EXPECT_TRUE(done);
    EXPECT_FALSE(auth->isRestoringSession());
    EXPECT_FALSE(auth->isLoggedIn());
    // After the timeout the migration gives up as a whole. Going on to the single items would risk
    // another full wait for each of them.
    EXPECT_EQ(keychain.reads(), 1);
}

TEST_F(CloudAuthServiceTest, ASignInOrSignOutWhileTheKeychainIsReadIsNotUndoneByItsAnswer)
{
    // The keychain answers on its own thread, later than the user may act:
    // a session of an earlier version read then is no longer the user's.
    for (const bool signIn : {true, false}) {
        SCOPED_TRACE(signIn ? "signed in meanwhile" : "signed out meanwhile");
        // Each round needs a start without a file. Otherwise the session saved in the first round
        // would be restored in the second, and the keychain would not be asked.
        CloudSessionFile::remove();
        keychain.set(QStringLiteral("cloud_session"),
            QJsonDocument(QJsonObject{{"access_token", "legacy-access"}, {"refresh_token", "legacy-refresh"}, {"email", "old@example.com"}}).toJson());
        auto auth = makeAuth();
        bool done = false;
        auth->restoreSession([&] { done = true; });
        // The user acts right after the restore has begun and before events are pumped, so the
        // keychain's answer is handled later than this.
        if (signIn)
            auth->saveSession(fake.accessToken(), fake.refreshToken(), QStringLiteral("anna@example.com"), QStringLiteral("user-7"));
        else
            auth->logout();
        // The restore must still call back, even though its answer is thrown away.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        EXPECT_EQ(auth->isLoggedIn(), signIn);
        EXPECT_EQ(auth->userEmail(), signIn ? std::optional<QString>(QStringLiteral("anna@example.com")) : std::nullopt);
        if (signIn) {
            // The tokens in the keychain item differ from the backend's, so this shows which
            // session won.
            EXPECT_EQ(auth->getAccessToken().value(), fake.accessToken());
            EXPECT_EQ(CloudSessionFile::read()->value("access_token"), fake.accessToken());
        } else {
            EXPECT_FALSE(CloudSessionFile::read().has_value());
        }
    }
}

TEST_F(CloudAuthServiceTest, AMigrationGoesOnInTheKeychainInstalledNow)
{
    // The process-wide client's migration can outlive the keychain it began
    // with (each test installs its own); the next read goes to the current one.
    auto auth = makeAuth();
    bool done = false;
    {
        // Stands for the keychain of an earlier test: it is current when the restore begins and
        // destroyed at the end of this block, while the migration is still under way.
        auto first = std::make_unique<MemoryLegacyKeychain>();
        auth->restoreSession([&] { done = true; });
    }
    // Makes the fixture's keychain the current one again. Its items are set before the wait, so
    // the reads still to come find them.
    LegacyKeychain::setShared(&keychain);
    keychain.set(QStringLiteral("access_token"), fake.accessToken().toUtf8());
    keychain.set(QStringLiteral("refresh_token"), fake.refreshToken().toUtf8());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    // Five accounts are read in all: the whole-session item went to the first keychain, the four
    // single items to this one.
    EXPECT_EQ(keychain.reads(), 4);
    EXPECT_TRUE(auth->isLoggedIn());
}

// Three callers need a new token at the same time, one of them through a refused balance request.
// They must share a single refresh, since it replaces the refresh token and a second request would
// send the old one.
TEST_F(CloudAuthServiceTest, OverlappingRefreshesShareOneRequestAndBalanceRetriesOnce)
{
    writeSession(storedSession());
    auto auth = makeAuth();
    restore(*auth);
    ASSERT_TRUE(auth->isLoggedIn());

    fake.expireAccessToken();
    fake.setBalanceCents(310);
    // Drops the balance request made by the restore; it would otherwise make the count at the end
    // 3 instead of 2.
    fake.clearLog();
    bool balanceDone = false;
    auth->refreshBalance([&] { balanceDone = true; });
    std::optional<CloudResult<QString>> first, second;
    auth->refreshAndGetToken(nullptr, [&](CloudResult<QString> r) { first = r; });
    auth->refreshAndGetToken(nullptr, [&](CloudResult<QString> r) { second = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return balanceDone && first && second; }));
    EXPECT_EQ(first->value(), fake.accessToken());
    EXPECT_EQ(second->value(), fake.accessToken());
    EXPECT_EQ(auth->balanceCents(), 310);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/auth/refresh")), 1);
    // One request with the expired token, refused, and one repeat with the new token.
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/balance")), 2);
}

TEST_F(CloudAuthServiceTest, LogoutWithoutSessionStillClearsTheKeychain)
{
    auto auth = makeAuth();
    auth->logout();
    // The lists are compared in order, so this also fixes the sequence in which the accounts are
    // removed.
    EXPECT_EQ(keychain.removed(), (QStringList{"cloud_session", "access_token", "refresh_token", "user_email", "user_id"}));
    EXPECT_TRUE(log().contains(QStringLiteral("[INFO] [CloudAuthService] Cloud: Abgemeldet")));
}

// The session is read on the main thread at start: whatever stands at its
// path that is no readable session file is never read (a FIFO froze the
// window, a link to /dev/zero read without end, a file of hundreds of MB was
// read whole), the start goes on signed out, and the window can say why.
// A sign-in then replaces what stood there.
TEST_F(CloudAuthServiceTest, ASessionFileThatIsNoReadableRegularFileIsNeverRead)
{
    const QString session = CloudSessionFile::path();
    FifoTrap trap;
    struct Case {
        const char* what;
        std::function<bool()> place;
        OutsideFile::Refusal refusal;
    };
    // Each entry puts something else at the same path. The lambdas refer to the local path and
    // trap, so the table must not outlive this test.
    const Case cases[] = {
        {"sparse 512 MB", [&] { return OddFiles::makeSparse(session, 512LL << 20); }, OutsideFile::Refusal::tooLarge},
        {"FIFO", [&] { return trap.make(session); }, OutsideFile::Refusal::notRegular},
        {"socket", [&] { return OddFiles::makeSocket(session); }, OutsideFile::Refusal::notRegular},
        // (A device that reads without end: /dev/zero is a plain file in some sandboxes.)
        {"link to /dev/urandom", [&] { return QFile::link(QStringLiteral("/dev/urandom"), session); }, OutsideFile::Refusal::notRegular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the path for the next case, as a link or socket cannot be created where something
        // already stands. For a link this removes the link, not its target.
        QFile::remove(session);
        ASSERT_TRUE(c.place());
        // Taken after the file is in place, so only reads during the start are counted.
        const qint64 readBefore = FileReads::byThisProcess();
        auto auth = makeAuth();
        restore(*auth);
        EXPECT_FALSE(auth->isLoggedIn());
        // The limit of 1 MiB leaves room for what else the process reads meanwhile, such as HTTP
        // answers, yet lies far below the 512 MiB of the sparse file.
        EXPECT_LT(FileReads::byThisProcess() - readBefore, qint64(1) << 20);
        const auto problem = CloudSessionFile::problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->refusal, c.refusal);
    }
    EXPECT_FALSE(trap.fired()) << "the session was read from a FIFO";
    EXPECT_TRUE(log().contains(QStringLiteral("Reading the sign-in session skipped: not a regular file (FIFO): ") + session));

    // Readable by nobody but its owner.
    QFile::remove(session);
    writeSession(storedSession());
    // An empty set takes the owner's bits as well, leaving mode 0000.
    ASSERT_TRUE(QFile::setPermissions(session, {}));
    {
        // Root may read a file whatever its mode, so under root the refusal would not happen
        // without this. The block keeps the effect to these checks.
        Unprivileged nobody;
        EXPECT_FALSE(CloudSessionFile::read());
        const auto problem = CloudSessionFile::problem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->refusal, OutsideFile::Refusal::unreadable);
    }

    // A sign-in puts a new file in its place; the next read finds it.
    QFile::remove(session);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"), session));
    auto auth = makeAuth();
    std::optional<CloudResult<void>> result;
    auth->login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) { result = r; });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->ok());
    // The link itself must be gone. Writing through it would have left it in place and sent the
    // session to the device.
    EXPECT_FALSE(QFileInfo(session).isSymLink());
    EXPECT_TRUE(CloudSessionFile::read());
    // After a successful read no earlier refusal may remain to be shown.
    EXPECT_FALSE(CloudSessionFile::problem());
}
