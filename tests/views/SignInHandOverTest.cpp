/*
 * Runs a Google sign-in whose callback URL reaches the waiting program through a second process
 * start. The test process plays the running program: a SingleInstance listens and is attached to a
 * HalvoraApp, and startSecond() launches the real binary with the URL as its argument. The
 * backend, the hosted sign-in page and the browser are fakes, put in place before the app is
 * built. The same URL is then sent again after a logout, when no sign-in waits for it.
 */
#include "app/AppDelegate.h"
#include "platform/SingleInstance.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/CloudSessionFile.h"
#include "services/cloud/GoogleSignIn.h"
#include "support/CapturingUrlOpener.h"
#include "support/FakeBackend.h"
#include "support/FakeHostedAuth.h"
#include "support/MemoryLegacyKeychain.h"
#include "support/TestEnvironment.h"
#include "views/HalvoraApp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {
QString halvoraBinary() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora"); }

// A second start of the program, handing the URL to this process.
void startSecond(const QString& url)
{
    QProcess second;
    second.start(halvoraBinary(), {url});
    // Polling rather than QProcess::waitForFinished(), which would block this process while it has
    // to take the URL. A failed ASSERT here leaves only the helper, not the test that called it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
}

QString log()
{
    AppLogger::shared().flush();
    return TestEnvironment::readLog();
}
}

TEST(SignInHandOverTest, ACallbackHandedOverBySecondStartCompletesOnlyTheWaitingSignIn)
{
    QTemporaryDir runtime;
    // The XDG specification wants the runtime directory open to its owner alone, mode 0700.
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    FakeBackend backend;
    backend.exportAsBackendURL();
    backend.setBalanceCents(4200);
    FakeHostedAuth hosted;
    hosted.exportAsAuthService();
    hosted.setSessionTokens(backend.accessToken(), backend.refreshToken());
    MemoryLegacyKeychain keychain;
    CapturingUrlOpener browser;

    HalvoraApp app(HalvoraApp::Options {false, nullptr});
    SingleInstance instance;
    ASSERT_TRUE(instance.listen());
    app.attach(instance);
    CloudAuthService& auth = CloudAuthService::shared();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !auth.isRestoringSession(); }));

    // Empty until the callback has run, so "no answer yet" differs from a failed sign-in.
    std::optional<CloudResult<void>> outcome;
    auth.signInWithGoogle(nullptr, [&](CloudResult<void> r) { outcome = r; });
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl callback = hosted.authorize(browser.opened[0], {QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"),
                                                                  QStringLiteral("gina@example.com")});
    const QString url = callback.toString(QUrl::FullyEncoded);

    startSecond(url);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error().description().toStdString();
    const auto exchanges = hosted.requests();
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_EQ(exchanges[0].body.value("auth_code").toString(), QUrlQuery(callback).queryItemValue("code"));
    const QString verifier = exchanges[0].body.value("code_verifier").toString();
    // PKCE with S256: the challenge sent to the sign-in page is the unpadded base64url SHA-256 of
    // the verifier, which shows itself only in the exchange.
    EXPECT_EQ(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
        QUrlQuery(browser.opened[0]).queryItemValue("code_challenge").toLatin1());
    const auto file = CloudSessionFile::read();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->value("linked_providers"), QStringLiteral("email,google"));
    // The account was authorised with a lower-case id; the session file holds it in upper case.
    EXPECT_EQ(file->value("user_id"), QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    EXPECT_EQ(auth.balanceCents(), 4200);

    // The same address again, with no sign-in waiting: nothing changes, one line.
    auth.logout();
    startSecond(url);
    // The ignored URL leaves no other trace to wait for, so the checks that nothing happened come
    // after this line has been logged.
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return log().contains(QStringLiteral("OAuth-Callback ignoriert")); }));
    EXPECT_EQ(log().count(QStringLiteral("OAuth-Callback ignoriert")), 1);
    EXPECT_EQ(hosted.requests().size(), 1);
    EXPECT_FALSE(auth.isLoggedIn());
    EXPECT_FALSE(CloudSessionFile::read().has_value());
    EXPECT_FALSE(log().contains(QStringLiteral("onOpenURL OAuth-Handler")));
    // The code from the callback URL must not end up in the log.
    EXPECT_FALSE(log().contains(QUrlQuery(callback).queryItemValue("code")));
}
