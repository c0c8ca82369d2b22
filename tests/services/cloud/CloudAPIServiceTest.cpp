#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "services/cloud/CloudAPIService.h"
#include "services/cloud/HalvoraSupabaseClient.h"
#include "support/CloudTestUtil.h"
#include "support/FakeBackend.h"
#include "support/FifoTrap.h"
#include "support/HostileFile.h"
#include "support/LogDaemon.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <thread>

using Kind = CloudAPIError::Kind;

namespace {
class CloudAPIServiceTest : public ::testing::Test {
protected:
    FakeBackend fake;
    CloudAPIService api {fake.baseURL()};
    QString token() const { return fake.accessToken(); }

    CloudResult<qint64> balance()
    {
        return awaitCloud<qint64>([&](auto done) { return api.getBalance(token(), nullptr, done); });
    }
    QString writeAudio(const QString& name, int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + 3);
        return TestEnvironment::writeFile(QStringLiteral("audio/") + name, bytes);
    }
    CloudResult<TranscriptionStartResponse> start(const QString& path,
        std::optional<QStringList> knownSpeakers = std::nullopt, CloudAPIService::ProgressFn progress = {})
    {
        return awaitCloud<TranscriptionStartResponse>([&](auto done) {
            return api.startTranscription(token(), path, QStringLiteral("de"), 2, QStringList{QStringLiteral("Halvora")},
                knownSpeakers, QStringLiteral("Weekly"), progress, nullptr, done);
        });
    }
};
}

TEST_F(CloudAPIServiceTest, StatusMappingAndErrorTexts)
{
    struct Case {
        const char* name;
        FakeBackend::Reply reply;
        Kind kind;
        qint64 cents;
        QString description;
    };
    const Case cases[] = {
        {"402 with balance", FakeBackend::Reply::json({{"balance_cents", 250}}, 402), Kind::InsufficientBalance, 250,
            QStringLiteral("Guthaben reicht nicht aus (2,50€). Bitte lade Guthaben auf.")},
        {"402 without body", FakeBackend::Reply::empty(402), Kind::InsufficientBalance, 0,
            QStringLiteral("Guthaben reicht nicht aus (0,00€). Bitte lade Guthaben auf.")},
        {"402 balance as text", FakeBackend::Reply::json({{"balance_cents", "250"}}, 402), Kind::InsufficientBalance, 0,
            QStringLiteral("Guthaben reicht nicht aus (0,00€). Bitte lade Guthaben auf.")},
        {"500 JSON error", FakeBackend::Reply::error(500, QStringLiteral("Datenbank nicht erreichbar")), Kind::ServerError, 0,
            QStringLiteral("Server-Fehler: Datenbank nicht erreichbar")},
        {"500 HTML", FakeBackend::Reply::html(500, "<html><body>Internal Server Error</body></html>"), Kind::ServerError, 0,
            QStringLiteral("Server-Fehler: HTTP 500")},
        {"500 error is an object", FakeBackend::Reply::json({{"error", QJsonObject{{"code", 7}}}}, 500), Kind::ServerError, 0,
            QStringLiteral("Server-Fehler: HTTP 500")},
        {"429 without text", FakeBackend::Reply::empty(429), Kind::ServerError, 0, QStringLiteral("Server-Fehler: HTTP 429")},
        {"503 with text", FakeBackend::Reply::error(503, QStringLiteral("busy")), Kind::ServiceOverloaded, 0,
            QStringLiteral("Die KI ist gerade überlastet. Bitte versuche es in einem Moment erneut.")},
        {"401", FakeBackend::Reply::error(401, QStringLiteral("jwt expired")), Kind::Unauthorized, 0,
            QStringLiteral("Nicht angemeldet. Bitte melde dich an.")},
        // What the client cannot use or never got reads in plain words, never
        // as the parser's or the network layer's message.
        {"200 text balance", FakeBackend::Reply::json({{"balance_cents", "12"}}), Kind::ServerError, 0,
            QStringLiteral("Ungültige Antwort vom Server")},
        {"200 scalar JSON", FakeBackend::Reply::raw(200, "42", "application/json"), Kind::ServerError, 0,
            QStringLiteral("Ungültige Antwort vom Server")},
        {"204 no body", FakeBackend::Reply::empty(204), Kind::InvalidJson, 0, QStringLiteral("Ungültige Antwort vom Server")},
        {"200 malformed JSON", FakeBackend::Reply::raw(200, R"({"balance_cents": 12,)", "application/json"), Kind::InvalidJson, 0,
            QStringLiteral("Ungültige Antwort vom Server")},
        {"dropped connection", FakeBackend::Reply::drop(), Kind::Transport, 0,
            QStringLiteral("Die Verbindung zum Server wurde unterbrochen. Bitte versuche es erneut.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.setReply(QStringLiteral("/api/balance"), c.reply);
        const auto r = balance();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().balanceCents(), c.cents);
        if (!c.description.isEmpty()) {
            EXPECT_EQ(r.error().description(), c.description);
        }
        EXPECT_EQ(r.error().isCloudAPIError(), c.kind != Kind::Transport && c.kind != Kind::InvalidJson);
    }

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(CloudAPIError::insufficientBalance(250).description(),
        QStringLiteral("Insufficient balance (2.50€). Please top up your balance."));
    EXPECT_EQ(CloudAPIError::serverError(QStringLiteral("x")).description(), QStringLiteral("Server error: x"));
    EXPECT_EQ(CloudAPIError::networkError(QStringLiteral("y")).description(), QStringLiteral("Network error: y"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST_F(CloudAPIServiceTest, IntegerFieldsAcceptWholeNumbersOnly)
{
    fake.setReply(QStringLiteral("/api/balance"), FakeBackend::Reply::raw(200, R"({"balance_cents": 1234.0})", "application/json"));
    ASSERT_TRUE(balance().ok());
    EXPECT_EQ(balance().value(), 1234);
    fake.setReply(QStringLiteral("/api/balance"), FakeBackend::Reply::raw(200, R"({"balance_cents": 12.5})", "application/json"));
    EXPECT_EQ(balance().error().message(), QStringLiteral("Invalid balance response"));
}

TEST_F(CloudAPIServiceTest, RequestsCarryTokenOnlyWhereDueAndOurUserAgent)
{
    fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
    const auto auth = awaitCloud<AuthResponse>([&](auto done) {
        return api.login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, done);
    });
    ASSERT_TRUE(auth.ok());
    EXPECT_EQ(auth.value().userId, QStringLiteral("user-7"));
    EXPECT_EQ(auth.value().accessToken, fake.accessToken());
    ASSERT_TRUE(balance().ok());

    const auto login = fake.requests(QStringLiteral("/api/auth/login")).first();
    EXPECT_EQ(login.method, "POST");
    EXPECT_FALSE(login.hasHeader("Authorization"));
    EXPECT_EQ(login.header("Content-Type"), "application/json");
    EXPECT_EQ(login.json(), (QJsonObject{{"email", "anna@example.com"}, {"password", "geheim123"}}));
    const auto get = fake.requests(QStringLiteral("/api/balance")).first();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.header("Authorization"), "Bearer " + fake.accessToken().toUtf8());
    static const QRegularExpression ua(QStringLiteral("^Halvora/[^ ]+ \\([^ )]+\\) Linux/\\d+\\.\\d+\\.\\d+$"));
    EXPECT_TRUE(ua.match(QString::fromUtf8(get.header("User-Agent"))).hasMatch()) << get.header("User-Agent").constData();
    EXPECT_EQ(get.header("User-Agent"), login.header("User-Agent"));

    // A sign-in answer missing the user's id, or with a numeric token, is unreadable.
    fake.setReply(QStringLiteral("/api/auth/refresh"),
        FakeBackend::Reply::json({{"access_token", "a"}, {"refresh_token", "r"}, {"user", QJsonObject{{"email", "x@y"}}}}));
    auto refreshed = awaitCloud<AuthResponse>([&](auto done) { return api.refreshToken(QStringLiteral("r"), nullptr, done); });
    EXPECT_EQ(refreshed.error().message(), QStringLiteral("Invalid auth response"));
    fake.setReply(QStringLiteral("/api/auth/refresh"),
        FakeBackend::Reply::json({{"access_token", 5}, {"refresh_token", "r"}, {"user", QJsonObject{{"email", "x@y"}, {"id", "1"}}}}));
    refreshed = awaitCloud<AuthResponse>([&](auto done) { return api.refreshToken(QStringLiteral("r"), nullptr, done); });
    EXPECT_EQ(refreshed.error().message(), QStringLiteral("Invalid auth response"));
    EXPECT_FALSE(fake.requests(QStringLiteral("/api/auth/refresh")).first().hasHeader("Authorization"));

    // Registration answered 201 with an empty body succeeds.
    EXPECT_TRUE((awaitCloud<void>([&](auto done) {
        return api.registerAccount(QStringLiteral("neu@example.com"), QStringLiteral("passwort1"), nullptr, done);
    }).ok()));
}

TEST_F(CloudAPIServiceTest, BaseAddressAcceptsHttpsAndLoopbackHttpOnly)
{
    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {{"https://api.example.com", true}, {"http://127.0.0.1:8080", true}, {"http://localhost:1", true},
        {"http://[::1]:9", true}, {"http://127.5.0.1", true}, {"http://api.example.com", false},
        {"http://10.0.0.1", false}, {"ftp://127.0.0.1", false}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CloudAPIService::isAcceptableURL(QUrl(QString::fromLatin1(c.url))), c.ok) << c.url;

    qputenv("HALVORA_BACKEND_URL", "http://backend.example.com");
    EXPECT_EQ(CloudAPIService::baseURLFromEnvironment(), CloudAPIService::defaultBaseURL());
    qputenv("HALVORA_BACKEND_URL", fake.baseURL().toUtf8() + "/");
    EXPECT_EQ(CloudAPIService::baseURLFromEnvironment(), fake.baseURL());
    qunsetenv("HALVORA_BACKEND_URL");
    EXPECT_EQ(CloudAPIService::baseURLFromEnvironment(), CloudAPIService::defaultBaseURL());
}

TEST_F(CloudAPIServiceTest, RejectedAddressIsLoggedWithoutUserInformation)
{
    struct Case { const char* address; const char* shown; };
    const Case cases[] = {
        {"http://anna:geheim@backend.example.com/api", "http://backend.example.com/api"},
        {"https://a:b@c@host:8443", "https://host:8443"},
        {"anna:geheim@host.example.com", "host.example.com"},
        {"https://host.example.com/p?mail=a@b.de", "https://host.example.com/p?mail=a@b.de"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudAPIService::addressForLog(QString::fromUtf8(c.address)), QString::fromUtf8(c.shown)) << c.address;

    qputenv("HALVORA_BACKEND_URL", "http://anna:geheim@backend.example.com");
    EXPECT_EQ(CloudAPIService::baseURLFromEnvironment(), CloudAPIService::defaultBaseURL());
    qunsetenv("HALVORA_BACKEND_URL");
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Standard wird genutzt: http://backend.example.com"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("geheim")));
}

TEST_F(CloudAPIServiceTest, SignedUploadThenStart)
{
    const QString path = writeAudio(QStringLiteral("x.MP3"), 1024);
    const auto r = start(path);
    ASSERT_TRUE(r.ok()) << r.error().description().toStdString();
    EXPECT_EQ(r.value().jobId, QStringLiteral("job-1"));

    const auto ask = fake.requests(QStringLiteral("/api/transcribe/upload-url")).first();
    EXPECT_EQ(ask.header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_EQ(ask.json(), (QJsonObject{{"file_name", "x.MP3"}, {"file_size_bytes", 1024}, {"content_type", "audio/mpeg"}}));

    const auto puts = fake.requests(QStringLiteral("/storage/upload/1"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0].method, "PUT");
    EXPECT_EQ(puts[0].query, QStringLiteral("token=signed"));
    EXPECT_EQ(puts[0].header("Content-Type"), "audio/mpeg");
    EXPECT_FALSE(puts[0].hasHeader("Authorization"));
    EXPECT_FALSE(puts[0].header("User-Agent").startsWith("Halvora/"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(puts[0].body, file.readAll());

    const auto started = fake.requests(QStringLiteral("/api/transcribe/start")).first();
    EXPECT_EQ(started.json(), (QJsonObject{{"audio_path", "uploads/1/x.MP3"}, {"language", "de"}, {"speakers_expected", 2},
                                  {"keyterms_prompt", QJsonArray{"Halvora"}}, {"filename", "Weekly"}}));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/legacy/upload")), 0);
    AppLogger::shared().flush();
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Native-v2-Upload abgeschlossen, job gestartet")));
}

TEST_F(CloudAPIServiceTest, UploadAddressRefusedTakesLegacyRoadOnlyFor404And501)
{
    const QString path = writeAudio(QStringLiteral("meeting.m4a"), 2048);
    for (int status : {404, 501}) {
        SCOPED_TRACE(status);
        fake.clearLog();
        fake.setReply(QStringLiteral("/api/transcribe/upload-url"), FakeBackend::Reply::error(status, QStringLiteral("nope")));
        const auto r = start(path);
        ASSERT_TRUE(r.ok()) << r.error().description().toStdString();
        const auto legacy = fake.requests(QStringLiteral("/legacy/upload"));
        ASSERT_EQ(legacy.size(), 1);
        EXPECT_EQ(legacy[0].method, "POST");
        EXPECT_EQ(legacy[0].header("authorization"), fake.uploadKey().toUtf8());
        EXPECT_EQ(legacy[0].header("content-type"), "application/octet-stream");
        EXPECT_TRUE(legacy[0].header("User-Agent").startsWith("Halvora/"));
        EXPECT_EQ(legacy[0].bodySize, 2048);
        const QJsonObject body = fake.requests(QStringLiteral("/api/transcribe/start")).first().json();
        EXPECT_TRUE(body.value("audio_url").toString().startsWith(fake.baseURL() + QStringLiteral("/legacy/audio/")));
        EXPECT_FALSE(body.contains("audio_path"));
        EXPECT_EQ(fake.requestCount(QStringLiteral("/storage/upload/1")), 0);
    }
    AppLogger::shared().flush();
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("Native-v2-Upload nicht verfügbar — Legacy-Pfad wird genutzt")), 2);

    // 503 on the address request has no meaning of its own: a plain server error, no legacy road.
    fake.clearLog();
    fake.setReply(QStringLiteral("/api/transcribe/upload-url"), FakeBackend::Reply::error(503, QStringLiteral("Wartung")));
    const auto r = start(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), Kind::ServerError);
    EXPECT_EQ(r.error().message(), QStringLiteral("Wartung"));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-config")), 0);
    AppLogger::shared().flush();
    EXPECT_EQ(TestEnvironment::readLog().count(QStringLiteral("Legacy-Pfad wird genutzt")), 2);
}

TEST_F(CloudAPIServiceTest, UploadFailuresAndUnsafeAddresses)
{
    const QString path = writeAudio(QStringLiteral("a.wav"), 512);
    const QByteArray page = "  \n" + QByteArray(400, 'e') + "\n";
    fake.setReply(QStringLiteral("/storage/upload/1"), FakeBackend::Reply::html(403, page));
    auto r = start(path);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), QStringLiteral("Supabase-Upload fehlgeschlagen (HTTP 403)"));
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), 0);
    // The user reads plain words, whatever the storage answered.
    const QByteArray storageAnswer = R"({"statusCode":"403","error":"Unauthorized","message":"new row violates row-level security policy"})";
    fake.setReply(QStringLiteral("/storage/upload/2"), FakeBackend::Reply::raw(403, storageAnswer, "application/json"));
    r = start(path);
    EXPECT_EQ(r.error().description(), QStringLiteral("Die Aufnahme konnte nicht hochgeladen werden. Bitte versuche es erneut."));

    fake.setReply(QStringLiteral("/storage/upload/3"), FakeBackend::Reply::empty(500));
    r = start(path);
    EXPECT_EQ(r.error().message(), QStringLiteral("Supabase-Upload fehlgeschlagen (HTTP 500)"));

    // An address that is not a web address is never handed to the network layer.
    for (const char* bad : {"file:///tmp/overwritten", "http://storage.example.com/x", ""}) {
        fake.setReply(QStringLiteral("/api/transcribe/upload-url"),
            FakeBackend::Reply::json({{"audio_path", "p"}, {"upload_url", QString::fromLatin1(bad)}}));
        r = start(path);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().kind(), Kind::NetworkError) << bad;
        EXPECT_EQ(r.error().description(), QStringLiteral("Netzwerk-Fehler: Ungültige Upload-URL"));
    }

    fake.setReply(QStringLiteral("/api/transcribe/upload-url"), FakeBackend::Reply::error(404, QStringLiteral("x")));
    fake.setReply(QStringLiteral("/legacy/upload"), FakeBackend::Reply::error(413, QStringLiteral("too large")));
    r = start(path);
    EXPECT_EQ(r.error().message(), QStringLiteral("Audio-Upload fehlgeschlagen (HTTP 413)"));
    EXPECT_EQ(r.error().description(), QStringLiteral("Die Aufnahme konnte nicht hochgeladen werden. Bitte versuche es erneut."));

    // A file that cannot be read fails with the file's own error on the legacy road, before any upload.
    fake.clearLog();
    r = start(TestEnvironment::home() + QStringLiteral("/missing.mp3"));
    EXPECT_EQ(r.error().kind(), Kind::FileRead);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/legacy/upload")), 0);
    EXPECT_EQ(fake.requests(QStringLiteral("/api/transcribe/upload-url")).first().json().value("file_size_bytes").toInt(), 0);
}


// What stands at a meeting's audio may have been replaced. On either road the
// upload refuses it at once, naming the file, and sends nothing: a FIFO once
// held the main thread in its open for good, a link to /dev/zero would be
// read without end.
TEST_F(CloudAPIServiceTest, AnUploadRefusesWhatIsNoRegularFileAtTheAudiosPath)
{
    for (const bool legacy : {false, true}) {
        if (legacy)
            fake.setReply(QStringLiteral("/api/transcribe/upload-url"), FakeBackend::Reply::error(404, QStringLiteral("x")));
        for (const HostileFile::Kind kind : {HostileFile::Kind::fifo, HostileFile::Kind::linkToDevZero, HostileFile::Kind::directory}) {
            SCOPED_TRACE((legacy ? "legacy road, " : "signed road, ") + HostileFile::name(kind).toStdString());
            const QString path = TestEnvironment::home() + QStringLiteral("/audio/replaced.mp3");
            FifoTrap trap;
            ASSERT_TRUE(kind == HostileFile::Kind::fifo ? trap.make(path) : HostileFile::put(path, kind));
            fake.clearLog();
            const auto r = start(path);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().kind(), Kind::FileRead);
            EXPECT_TRUE(r.error().message().endsWith(path)) << r.error().message().toStdString();
            EXPECT_FALSE(trap.fired()) << "the upload waited in the open of a FIFO";
            for (const auto& request : fake.requests())
                EXPECT_FALSE(request.path.startsWith(QLatin1String("/storage/upload")) || request.path == QLatin1String("/legacy/upload"))
                    << request.path.toStdString();
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
    }
}


// A signed upload's error page can repeat the signature and the string it
// signed: neither the log file nor the system log gets any of the body, only
// the status, its length and the storage's error code. The logger reads its
// system-log socket when it starts, so the uploads run in a child process of
// this test that starts with the test's own socket.
TEST_F(CloudAPIServiceTest, AnUploadErrorLogsItsStatusAndLengthButNoBodyText)
{
    const QByteArray secret = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const QByteArray signedPage = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>SignatureDoesNotMatch</Code>"
        "<Message>The request signature we calculated does not match the signature you provided.</Message>"
        "<StringToSign>AWS4-HMAC-SHA256\n20261214T120000Z\n20261214/eu-central-1/s3/aws4_request\n" + secret
        + "</StringToSign><SignatureProvided>" + secret + "</SignatureProvided></Error>";
    const QByteArray legacyAnswer = R"({"error":"upload rejected for key ak_live_)" + secret + R"("})";
    if (qEnvironmentVariableIsEmpty("HALVORA_TEST_UPLOAD_LOG_CHILD")) {
        const QByteArray socketPath = QFile::encodeName(TestEnvironment::home() + QStringLiteral("/log.sock"));
        LogDaemon daemon(socketPath);
        ASSERT_TRUE(daemon.bound);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVORA_SYSLOG_SOCKET"), QString::fromUtf8(socketPath));
        env.insert(QStringLiteral("HALVORA_TEST_UPLOAD_LOG_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The system log is written on a thread of its own: the child waits
        // until its last line has arrived here before it ends.
        const QString arrived = TestEnvironment::home() + QStringLiteral("/arrived");
        env.insert(QStringLiteral("HALVORA_TEST_UPLOAD_LOG_ARRIVED"), arrived);
        child.setProcessEnvironment(env);
        QByteArray systemLog;
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            for (const QByteArray& line : daemon.drain())
                systemLog += line + '\n';
            if (systemLog.contains("Upload-Test beendet") && !QFile::exists(arrived))
                TestEnvironment::writeFile(QStringLiteral("arrived"), "1");
            return child.state() == QProcess::NotRunning;
        }, 60000));
        const QByteArray output = child.readAll();
        ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        EXPECT_TRUE(systemLog.contains("Supabase-Upload fehlgeschlagen (HTTP 403")) << systemLog.toStdString();
        EXPECT_TRUE(systemLog.contains(QByteArray::number(signedPage.size()) + " bytes")) << systemLog.toStdString();
        EXPECT_TRUE(systemLog.contains("Audio-Upload fehlgeschlagen (HTTP 413")) << systemLog.toStdString();
        for (const QByteArray& body : {secret, QByteArray("signature we calculated"), QByteArray("upload rejected")})
            EXPECT_FALSE(systemLog.contains(body)) << body.toStdString();
        return;
    }

    const QString path = writeAudio(QStringLiteral("a.wav"), 512);
    fake.setReply(QStringLiteral("/storage/upload/1"), FakeBackend::Reply::raw(403, signedPage, "application/xml"));
    ASSERT_FALSE(start(path).ok());
    fake.setReply(QStringLiteral("/api/transcribe/upload-url"), FakeBackend::Reply::error(404, QStringLiteral("x")));
    fake.setReply(QStringLiteral("/legacy/upload"), FakeBackend::Reply::raw(413, legacyAnswer, "application/json"));
    ASSERT_FALSE(start(path).ok());
    AppLogger::shared().flush();
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Supabase-Upload fehlgeschlagen (HTTP 403, %1 bytes, code SignatureDoesNotMatch)")
                                 .arg(signedPage.size())))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Audio-Upload fehlgeschlagen (HTTP 413, %1 bytes)").arg(legacyAnswer.size())))
        << log.toStdString();
    for (const QByteArray& body : {secret, QByteArray("signature we calculated"), QByteArray("upload rejected")})
        EXPECT_FALSE(log.contains(QString::fromUtf8(body))) << body.toStdString();
    AppLogger::shared().info(QStringLiteral("Upload-Test beendet"), QStringLiteral("Halvora/Test"));
    const QString arrived = qEnvironmentVariable("HALVORA_TEST_UPLOAD_LOG_ARRIVED");
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return QFile::exists(arrived); }, 30000));
}

TEST_F(CloudAPIServiceTest, StartBodyKeyRules)
{
    const QJsonObject ref{{"audio_path", "p"}};
    const QString forty = QString(40, QLatin1Char('a'));
    struct Case {
        const char* name;
        std::optional<int> speakers;
        std::optional<QStringList> keyterms;
        std::optional<QStringList> known;
        std::optional<QString> filename;
        QJsonObject expected;
    };
    const Case cases[] = {
        {"minimal", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {{"audio_path", "p"}, {"language", "de"}}},
        {"zero speakers, empty lists, empty name", 0, QStringList{}, QStringList{}, QString(), {{"audio_path", "p"}, {"language", "de"}}},
        {"negative speakers, blank names", -3, std::nullopt, QStringList{QStringLiteral("  "), QStringLiteral("\n")}, std::nullopt,
            {{"audio_path", "p"}, {"language", "de"}}},
        {"one speaker, names cut to 35 characters", 1, std::nullopt, QStringList{QStringLiteral(" "), forty, QStringLiteral(" Jörg ")},
            QStringLiteral("Titel"),
            {{"audio_path", "p"}, {"language", "de"}, {"speakers_expected", 1},
                {"known_speakers", QJsonArray{QString(35, QLatin1Char('a')), " Jörg "}}, {"filename", "Titel"}}},
        {"grapheme cut", std::nullopt, std::nullopt, QStringList{QString(34, QLatin1Char('b')) + QStringLiteral("e\u0301x")},
            std::nullopt,
            {{"audio_path", "p"}, {"language", "de"}, {"known_speakers", QJsonArray{QString(34, QLatin1Char('b')) + QStringLiteral("e\u0301")}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudAPIService::buildStartBody(ref, QStringLiteral("de"), c.speakers, c.keyterms, c.known, c.filename),
            c.expected)
            << c.name;

    struct TypeCase {
        const char* file;
        const char* type;
    };
    for (const TypeCase& t : {TypeCase {"x.MP3", "audio/mpeg"}, {"a.m4a", "audio/mp4"}, {"a.Wav", "audio/wav"},
             {"a.aac", "audio/aac"}, {"a.ogg", "audio/ogg"}, {"a.flac", "audio/flac"}, {"a.webm", "application/octet-stream"},
             {"noext", "application/octet-stream"}})
        EXPECT_EQ(CloudAPIService::contentType(QString::fromLatin1(t.file)), QString::fromLatin1(t.type)) << t.file;
}

TEST_F(CloudAPIServiceTest, UploadProgressIsThinnedAndEndsWithTheTotal)
{
    QList<std::pair<qint64, qint64>> reports;
    auto record = [&](qint64 sent, qint64 total) { reports.append({sent, total}); };
    ASSERT_TRUE(start(writeAudio(QStringLiteral("small.mp3"), 100), std::nullopt, record).ok());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0], (std::pair<qint64, qint64>(100, 100)));

    reports.clear();
    const int size = 8 * 1024 * 1024;
    ASSERT_TRUE(start(writeAudio(QStringLiteral("big.mp3"), size), std::nullopt, record).ok());
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), (std::pair<qint64, qint64>(size, size)));
    EXPECT_LE(reports.size(), 101 + 5);
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first);
    EXPECT_EQ(fake.requests(QStringLiteral("/storage/upload/2")).first().bodySize, size);
}

TEST_F(CloudAPIServiceTest, JobStatusAndResult)
{
    auto status = [&](const QString& id) {
        return awaitCloud<TranscriptionStatusResponse>([&](auto done) { return api.getTranscriptionStatus(token(), id, nullptr, done); });
    };
    fake.setReply(QStringLiteral("/api/transcribe/status"), FakeBackend::Reply::json({{"status", "processing"}}));
    auto s = status(QStringLiteral("job-42"));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value().status, QStringLiteral("processing"));
    EXPECT_FALSE(s.value().error.has_value());
    EXPECT_EQ(fake.requests(QStringLiteral("/api/transcribe/status")).last().query, QStringLiteral("job_id=job-42"));

    // Characters with a meaning in a query arrive as they were.
    const QString odd = QStringLiteral("a b&c=d+e%41#f");
    fake.setReply(QStringLiteral("/api/transcribe/status"), FakeBackend::Reply::json({{"status", "error"}, {"error", "bad audio"}}));
    s = status(odd);
    EXPECT_EQ(s.value().error, std::optional<QString>(QStringLiteral("bad audio")));
    EXPECT_EQ(fake.requests(QStringLiteral("/api/transcribe/status")).last().queryItem(QStringLiteral("job_id")), odd);

    fake.setReply(QStringLiteral("/api/transcribe/status"), FakeBackend::Reply::json({{"error", "x"}}));
    EXPECT_EQ(status(QStringLiteral("j")).error().message(), QStringLiteral("Invalid status response"));

    auto result = [&] {
        return awaitCloud<TranscriptionResultResponse>([&](auto done) {
            return api.getTranscriptionResult(token(), QStringLiteral("job-1"), nullptr, done);
        });
    };
    auto full = result();
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value().utterances.size(), 2);
    EXPECT_EQ(full.value().detectedSpeakers, (QStringList{"A", "B"}));
    EXPECT_EQ(full.value().newBalanceCents, std::optional<qint64>(997));

    fake.setReply(QStringLiteral("/api/transcribe/result"), FakeBackend::Reply::json({}));
    auto empty = result();
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().text.isEmpty());
    EXPECT_TRUE(empty.value().utterances.isEmpty());
    EXPECT_EQ(empty.value().duration, 0.0);
    EXPECT_EQ(empty.value().costCents, 0);
    EXPECT_FALSE(empty.value().newBalanceCents.has_value());
    EXPECT_FALSE(empty.value().speakerMapping.has_value());
    EXPECT_FALSE(empty.value().language.has_value());

    fake.setReply(QStringLiteral("/api/transcribe/result"), FakeBackend::Reply::json({
        {"utterances", QJsonArray{QJsonObject{{"speaker", "A"}, {"text", "eins"}, {"start", 0}, {"end", 1}},
                           QJsonObject{{"speaker", "B"}, {"text", "zwei"}, {"start", 1}},
                           QJsonObject{{"speaker", "A"}, {"text", "drei"}, {"start", 2}, {"end", 3.5}}}},
        {"speaker_mapping", QJsonObject{{"A", "Anna"}, {"B", "Ben"}}}, {"duration", 3.5}, {"language", "de"}}));
    auto partial = result();
    ASSERT_EQ(partial.value().utterances.size(), 2);
    EXPECT_EQ(partial.value().utterances[1].text, QStringLiteral("drei"));
    EXPECT_EQ(partial.value().utterances[1].end, 3.5);
    EXPECT_EQ(partial.value().speakerMapping->value(QStringLiteral("B")), QStringLiteral("Ben"));

    fake.setReply(QStringLiteral("/api/transcribe/result"), FakeBackend::Reply::raw(200, "[1,2]", "application/json"));
    EXPECT_EQ(result().error().message(), QStringLiteral("Invalid result response"));
}

TEST_F(CloudAPIServiceTest, TransactionsCheckoutAndPortal)
{
    auto transactions = [&] {
        return awaitCloud<QList<CloudTransaction>>([&](auto done) { return api.getTransactions(token(), 50, nullptr, done); });
    };
    auto list = transactions();
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(fake.requests(QStringLiteral("/api/transactions")).first().query, QStringLiteral("limit=50"));
    ASSERT_EQ(list.value().size(), 2);
    EXPECT_EQ(list.value()[1].amountCents, -42);
    EXPECT_FALSE(list.value()[1].description.has_value());

    fake.setReply(QStringLiteral("/api/transactions"), FakeBackend::Reply::json({{"transactions", QJsonArray{
        QJsonObject{{"id", "1"}, {"type", "topup"}, {"amount_cents", 500}},
        QJsonObject{{"id", "2"}, {"type", "debit"}},
        QJsonObject{{"id", "3"}, {"type", "refund"}, {"amount_cents", 7}, {"description", 5}}}}}));
    list = transactions();
    ASSERT_EQ(list.value().size(), 2);
    EXPECT_EQ(list.value()[1].id, QStringLiteral("3"));
    EXPECT_FALSE(list.value()[1].description.has_value());
    EXPECT_TRUE(list.value()[1].createdAt.isEmpty());

    fake.setReply(QStringLiteral("/api/transactions"), FakeBackend::Reply::json({{"transactions", QJsonArray{QJsonObject{}, 3}}}));
    EXPECT_EQ(transactions().error().message(), QStringLiteral("Invalid transactions response"));

    auto checkout = [&] {
        return awaitCloud<QUrl>([&](auto done) { return api.createCheckoutSession(token(), 5000, nullptr, done); });
    };
    auto page = checkout();
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value(), QUrl(fake.baseURL() + QStringLiteral("/checkout/session")));
    EXPECT_EQ(fake.requests(QStringLiteral("/api/checkout")).first().json(), (QJsonObject{{"package_cents", 5000}}));

    // Only web pages may be opened: anything else is an unreadable answer.
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "http://pay.example.com/x", "kein url"}) {
        fake.setReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::json({{"checkout_url", QString::fromLatin1(bad)}}));
        EXPECT_EQ(checkout().error().message(), QStringLiteral("Invalid checkout response")) << bad;
    }
    fake.setReply(QStringLiteral("/api/checkout"), FakeBackend::Reply::json({{"checkout_url", "https://pay.example.com/c/s_1?x=1"}}));
    EXPECT_EQ(checkout().value(), QUrl(QStringLiteral("https://pay.example.com/c/s_1?x=1")));

    auto portal = awaitCloud<QUrl>([&](auto done) { return api.getPortalURL(token(), nullptr, done); });
    EXPECT_EQ(portal.value().path(), QStringLiteral("/portal/session"));
    fake.setReply(QStringLiteral("/api/stripe/portal"), FakeBackend::Reply::json({{"portal_url", "x-scheme:open"}}));
    portal = awaitCloud<QUrl>([&](auto done) { return api.getPortalURL(token(), nullptr, done); });
    EXPECT_EQ(portal.error().message(), QStringLiteral("Invalid portal response"));
}

TEST_F(CloudAPIServiceTest, UnlinkGoogleHasItsOwnRules)
{
    auto unlink = [&] {
        return awaitCloud<UnlinkGoogleResponseDTO>([&](auto done) { return api.unlinkGoogle(token(), nullptr, done); });
    };
    auto ok = unlink();
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value().providers_remaining, QStringList{QStringLiteral("email")});
    const auto req = fake.requests(QStringLiteral("/api/auth/unlink-google")).first();
    EXPECT_EQ(req.body, "{}");
    EXPECT_EQ(req.header("Authorization"), "Bearer " + token().toUtf8());

    for (int status : {204, 201, 503}) {
        fake.setReply(QStringLiteral("/api/auth/unlink-google"), FakeBackend::Reply::empty(status));
        EXPECT_EQ(unlink().error().description(), QStringLiteral("Server-Fehler: Trennen fehlgeschlagen.")) << status;
    }
    AppLogger::shared().flush();
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[WARNING] [CloudAPIService] unlinkGoogle: HTTP 204")));
    EXPECT_TRUE(log.contains(QStringLiteral("unlinkGoogle: HTTP 503")));

    fake.setReply(QStringLiteral("/api/auth/unlink-google"), FakeBackend::Reply::error(429, QStringLiteral("slow down")));
    EXPECT_EQ(unlink().error().message(), QStringLiteral("Zu viele Versuche. Bitte warte einen Moment."));
    fake.setReply(QStringLiteral("/api/auth/unlink-google"), FakeBackend::Reply::empty(401));
    EXPECT_EQ(unlink().error().kind(), Kind::Unauthorized);
    fake.setReply(QStringLiteral("/api/auth/unlink-google"),
        FakeBackend::Reply::json({{"success", true}, {"user", QJsonObject{{"id", "1"}, {"email", "a@b"}}}}));
    EXPECT_EQ(unlink().error().kind(), Kind::Decoding);
}

TEST_F(CloudAPIServiceTest, AnalyzeRequestAndAnswer)
{
    auto analyze = [&](std::optional<QString> prompt, std::optional<QJsonObject> context) {
        return awaitCloud<AnalyzeResponse>([&](auto done) {
            return api.analyze(token(), QStringLiteral("A: Hallo"), QStringLiteral("de"), prompt, context, nullptr, done);
        });
    };
    ASSERT_TRUE(analyze(std::nullopt, std::nullopt).ok());
    EXPECT_EQ(fake.requests(QStringLiteral("/api/analyze")).last().json(), (QJsonObject{{"transcript", "A: Hallo"}, {"language", "de"}}));
    const QJsonObject entity{{"company_name", "Brisel"}, {"people", QJsonArray{QJsonObject{{"name", "Anna"}, {"aliases", QJsonArray{}}}}},
        {"vocabulary", QJsonArray{"Halvora"}}};
    ASSERT_TRUE(analyze(QString(), entity).ok());
    EXPECT_EQ(fake.requests(QStringLiteral("/api/analyze")).last().json(),
        (QJsonObject{{"transcript", "A: Hallo"}, {"language", "de"}, {"custom_prompt", ""}, {"entity_context", entity}}));

    fake.setReply(QStringLiteral("/api/analyze"), FakeBackend::Reply::json({{"result", ""}}));
    auto bare = analyze(std::nullopt, std::nullopt);
    ASSERT_TRUE(bare.ok());
    EXPECT_TRUE(bare.value().result.isEmpty());
    EXPECT_TRUE(bare.value().reviewItems.isEmpty());
    EXPECT_EQ(bare.value().costCents, 0);
    // A missing balance stays missing, so nobody shows a credit of 0.
    EXPECT_FALSE(bare.value().newBalanceCents.has_value());

    fake.setReply(QStringLiteral("/api/analyze"), FakeBackend::Reply::json({{"result", "ok"}, {"cost_cents", 4}, {"new_balance_cents", 96},
        {"review_items", QJsonArray{
            QJsonObject{{"quote", "mit Jens"}, {"suspected_name", "Jens Ober"}, {"confidence", 0.8}, {"question", "Ist Jens gemeint?"}, {"kind", "term"}, {"observed", "Jens"}},
            QJsonObject{{"quote", "ohne Namen"}},
            QJsonObject{{"quote", "Halfora"}, {"suspected_name", "Halvora"}, {"confidence", "hoch"}, {"kind", "Term"}}}}}));
    auto full = analyze(std::nullopt, std::nullopt);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.value().newBalanceCents, std::optional<qint64>(96));
    ASSERT_EQ(full.value().reviewItems.size(), 2);
    const auto& first = full.value().reviewItems[0];
    EXPECT_EQ(first.kind, TranscriptReviewItem::Kind::Term);
    EXPECT_EQ(first.state, TranscriptReviewItem::State::Pending);
    EXPECT_EQ(first.observed, std::optional<QString>(QStringLiteral("Jens")));
    EXPECT_DOUBLE_EQ(first.confidence, 0.8);
    const auto& second = full.value().reviewItems[1];
    EXPECT_EQ(second.kind, TranscriptReviewItem::Kind::Person);
    EXPECT_EQ(second.confidence, 0.0);
    EXPECT_TRUE(second.question.isEmpty());
    EXPECT_FALSE(second.observed.has_value());
    EXPECT_NE(first.id, second.id);

    fake.setReply(QStringLiteral("/api/analyze"), FakeBackend::Reply::json({{"summary", "x"}}));
    EXPECT_EQ(analyze(std::nullopt, std::nullopt).error().message(), QStringLiteral("Invalid analyze response"));
}

TEST_F(CloudAPIServiceTest, ReviewRequestAndAnswer)
{
    const QUuid anna = QUuid::fromString(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab}"));
    const QUuid ben = QUuid::createUuid();
    const QDateTime updated(QDate(2026, 3, 14), QTime(10, 30, 15, 500), QTimeZone(3600));
    auto review = [&](const QList<ReviewAttendee>& attendees) {
        return awaitCloud<ReviewResponse>([&](auto done) {
            return api.fetchReview(token(), QStringLiteral("T"), QStringLiteral("en"), attendees, nullptr, done);
        });
    };
    ASSERT_TRUE(review({}).ok());
    EXPECT_EQ(fake.requests(QStringLiteral("/api/review")).last().json(),
        (QJsonObject{{"transcript", "T"}, {"language", "en"}, {"attendees", QJsonArray{}}}));

    ASSERT_TRUE(review({{anna, "Anna", "# Anna", updated}, {ben, "Ben", "", std::nullopt}}).ok());
    const QJsonArray sent = fake.requests(QStringLiteral("/api/review")).last().json().value("attendees").toArray();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].toObject(), (QJsonObject{{"participant_id", "6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB"}, {"name", "Anna"},
                                      {"current_profile_markdown", "# Anna"}, {"profile_last_updated", "2026-03-14T09:30:15Z"}}));
    EXPECT_FALSE(sent[1].toObject().contains("profile_last_updated"));

    fake.setReply(QStringLiteral("/api/review"), FakeBackend::Reply::json({{"profile_diffs", QJsonArray{
        QJsonObject{{"participant_id", "6f1c2d3e-4a5b-4c6d-8e7f-0123456789ab"}, {"diff_lines", QJsonArray{
            QJsonObject{{"kind", "add"}, {"content", "- mag Kaffee"}, {"section_hint", "Interessen"}},
            QJsonObject{{"kind", "add"}},
            QJsonObject{{"kind", "add"}, {"content", "- Segler"}, {"section_hint", 3}}}}},
        QJsonObject{{"participant_id", "not-a-uuid"}, {"diff_lines", QJsonArray{}}},
        QJsonObject{{"participant_id", "6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB"}, {"diff_lines", QJsonArray{1}}},
        QJsonObject{{"participant_id", "6F1C2D3E-4A5B-4C6D-8E7F-0123456789AB"}, {"diff_lines", QJsonArray{}}}}},
        {"cost_cents", 3}}));
    auto r = review({});
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().profileDiffs.size(), 2);
    EXPECT_EQ(r.value().profileDiffs[0].participantID, anna);
    ASSERT_EQ(r.value().profileDiffs[0].diffLines.size(), 2);
    EXPECT_EQ(r.value().profileDiffs[0].diffLines[0].sectionHint, std::optional<QString>(QStringLiteral("Interessen")));
    EXPECT_FALSE(r.value().profileDiffs[0].diffLines[1].sectionHint.has_value());
    EXPECT_TRUE(r.value().profileDiffs[1].diffLines.isEmpty());
    EXPECT_EQ(r.value().costCents, 3);
    EXPECT_FALSE(r.value().newBalanceCents.has_value());

    fake.setReply(QStringLiteral("/api/review"), FakeBackend::Reply::json({{"profile_diffs", QJsonArray{QJsonObject{}, "x"}}}));
    EXPECT_EQ(review({}).error().message(), QStringLiteral("Invalid review response"));
}

TEST_F(CloudAPIServiceTest, CancellingAbortsAndCompletesOnce)
{
    fake.setHandler(QStringLiteral("/api/balance"), [](const FakeBackend::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return FakeBackend::Reply::json({{"balance_cents", 1}});
    });
    auto r = awaitCloud<qint64>([&](auto done) {
        auto call = api.getBalance(token(), nullptr, done);
        TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/balance")) == 1; });
        call->cancel();
        call->cancel();
        return call;
    });
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().isCancelled());

    // A caller that is gone gets no completion.
    bool called = false;
    auto* context = new QObject();
    auto call = api.getBalance(token(), context, [&](CloudResult<qint64>) { called = true; });
    delete context;
    TestEnvironment::waitUntil([&] { return call->isFinished(); }, 3000);
    EXPECT_FALSE(called);
}

namespace {
// Reads each request whole, then drops the connection without an answer, as a
// proxy or a crashing server would after the backend has already acted.
class AnswerLosingServer : public QObject {
public:
    AnswerLosingServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto* received = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    const qsizetype headEnd = received->indexOf("\r\n\r\n");
                    if (headEnd < 0)
                        return;
                    static const QRegularExpression lengthLine(QStringLiteral("content-length:\\s*(\\d+)"),
                        QRegularExpression::CaseInsensitiveOption);
                    const auto m = lengthLine.match(QString::fromLatin1(received->left(headEnd)));
                    const qsizetype length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
                    if (received->size() < headEnd + 4 + length)
                        return;
                    requestLines << QString::fromLatin1(received->left(received->indexOf("\r\n")));
                    heads << QString::fromLatin1(received->left(headEnd));
                    delete received;
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
    }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QStringList requestLines;
    QStringList heads;
};
}

TEST_F(CloudAPIServiceTest, ARequestWhoseAnswerIsLostIsNotSentAgainByTheTransport)
{
    AnswerLosingServer lossy;
    CloudAPIService lossyAPI {lossy.baseURL()};
    const QString audio = writeAudio(QStringLiteral("lost.m4a"), 2048);

    const auto login = awaitCloud<AuthResponse>([&](auto done) {
        return lossyAPI.login(QStringLiteral("a@b.de"), QStringLiteral("pw"), nullptr, done);
    });
    const auto started = awaitCloud<TranscriptionStartResponse>([&](auto done) {
        return lossyAPI.startTranscription(QStringLiteral("t"), audio, QStringLiteral("de"), 2, QStringList {},
            std::nullopt, QStringLiteral("Weekly"), {}, nullptr, done);
    });
    const auto balance = awaitCloud<qint64>([&](auto done) { return lossyAPI.getBalance(QStringLiteral("t"), nullptr, done); });

    EXPECT_FALSE(login);
    EXPECT_FALSE(started);
    EXPECT_FALSE(balance);
    EXPECT_EQ(lossy.requestLines.join(QLatin1Char('\n')).toStdString(),
        "POST /api/auth/login HTTP/1.1\nPOST /api/transcribe/upload-url HTTP/1.1\nGET /api/balance HTTP/1.1");
}

// Answers the client cannot use carry tokens and signed addresses; the log,
// which users hand to support, gets their status, length and key names only.
TEST_F(CloudAPIServiceTest, AnswersTheClientCannotUseReachTheLogWithoutTheirValues)
{
    enum class Call { login, refresh, session, uploadURL, result };
    struct Case {
        const char* name;
        Call call;
        QByteArray body;
        QString line;
    };
    const Case cases[] = {
        {"sign-in cut off", Call::login,
            R"({"access_token": "at-geheim1", "refresh_token": "rt-geheim1", "user": {"id":)",
            QStringLiteral("Invalid auth response (")},
        {"sign-in without the e-mail", Call::login,
            R"({"access_token":"at-geheim2","refresh_token":"rt-geheim2","user":{"id":"u-geheim2"}})",
            QStringLiteral("Invalid auth response (HTTP 200, 84 bytes, keys: access_token, refresh_token, user, user.id)")},
        {"refresh cut off", Call::refresh, R"({"access_token":"at-geheim3","refresh_token":"rt-ge)",
            QStringLiteral("Invalid auth response (")},
        {"refresh without the e-mail", Call::refresh,
            R"({"access_token":"at-geheim4","refresh_token":"rt-geheim4","user":{"id":"geheim4"}})",
            QStringLiteral("Invalid auth response (HTTP 200, ")},
        {"session cut off", Call::session, R"({"access_token":"at-geheim5","refresh_token":"rt-geheim5","user":{"id":")",
            QStringLiteral("Invalid session response (")},
        {"session with no usable user", Call::session,
            R"({"access_token":"at-geheim6","refresh_token":"rt-geheim6","user":{"id":"geheim6"}})",
            QStringLiteral("Invalid session response (HTTP 200, ")},
        {"upload address cut off", Call::uploadURL,
            R"({"audio_path":"u/geheim7.mp3","upload_url":"https://storage.example.com/sign?token=geheim7)",
            QStringLiteral("Invalid upload-url response (")},
        {"upload address without its path", Call::uploadURL,
            R"({"upload_url":"https://storage.example.com/sign?token=geheim8"})",
            QStringLiteral("Invalid upload-url response (HTTP 200, 63 bytes, keys: upload_url)")},
        {"result cut off", Call::result, R"({"text":"Vertraulich geheim9","utterances":[)",
            QStringLiteral("Invalid result response (")},
        {"result as a list", Call::result, R"(["geheim10"])",
            QStringLiteral("Invalid result response (HTTP 200, 12 bytes, a list of 1)")},
    };
    HalvoraSupabaseClient hosted(fake.baseURL(), QStringLiteral("public-key"));
    const QString audio = writeAudio(QStringLiteral("kurz.mp3"), 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.call == Call::login ? QStringLiteral("/api/auth/login")
            : c.call == Call::refresh              ? QStringLiteral("/api/auth/refresh")
            : c.call == Call::session              ? QStringLiteral("/auth/v1/token")
            : c.call == Call::uploadURL            ? QStringLiteral("/api/transcribe/upload-url")
                                                   : QStringLiteral("/api/transcribe/result");
        fake.setReply(path, FakeBackend::Reply::raw(200, c.body, "application/json"));
        bool failed = false;
        switch (c.call) {
        case Call::login:
            failed = !awaitCloud<AuthResponse>([&](auto done) {
                return api.login(QStringLiteral("a@b.de"), QStringLiteral("pw"), nullptr, done);
            }).ok();
            break;
        case Call::refresh:
            failed = !awaitCloud<AuthResponse>([&](auto done) { return api.refreshToken(QStringLiteral("r"), nullptr, done); }).ok();
            break;
        case Call::session:
            failed = !awaitCloud<HalvoraSupabaseClient::Session>([&](auto done) {
                hosted.session(QUrl(QStringLiteral("halvora://auth-callback?code=c1")), QStringLiteral("verifier"), nullptr, done);
            }).ok();
            break;
        case Call::uploadURL:
            failed = !start(audio).ok();
            break;
        case Call::result:
            failed = !awaitCloud<TranscriptionResultResponse>([&](auto done) {
                return api.getTranscriptionResult(token(), QStringLiteral("job-1"), nullptr, done);
            }).ok();
            break;
        }
        EXPECT_TRUE(failed);
        const QString log = TestEnvironment::readLog();
        EXPECT_TRUE(log.contains(c.line)) << log.right(400).toStdString();
        fake.clearScript(path);
    }
    const QString log = TestEnvironment::readLog();
    static const QRegularExpression marker(QStringLiteral("geheim\\d+"));
    EXPECT_FALSE(log.contains(marker)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("storage.example.com")));
}
