#include "services/cloud/AssemblyAIService.h"
#include "localization/LocalizationService.h"
#include "services/cloud/CloudAPIService.h"
#include "support/FakeBackend.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class TestSession final : public AssemblyAIService::Session {
public:
    explicit TestSession(FakeBackend& fake) : fake_(fake) {}
    std::optional<QString> accessToken() override
    {
        if (signedOut)
            return std::nullopt;
        return fake_.accessToken();
    }
    void refreshAndGetToken(QObject*, std::function<void(std::optional<QString>)> done) override
    {
        ++refreshes;
        if (refreshFails) {
            signedOut = true;
            return done(std::nullopt);
        }
        fake_.rotateTokens();
        done(fake_.accessToken());
    }
    void updateBalance(qint64 cents) override { balance = cents; }

    bool signedOut = false;
    bool refreshFails = false;
    int refreshes = 0;
    std::optional<qint64> balance;

private:
    FakeBackend& fake_;
};

const QString kStatus = QStringLiteral("/api/transcribe/status");
const QString kStart = QStringLiteral("/api/transcribe/start");

class AssemblyAIServiceTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    CloudAPIService api {fake.baseURL()};
    std::shared_ptr<TestSession> session = std::make_shared<TestSession>(fake);
    AssemblyAIService service {&api, session};
    CancellationTokenPtr cancel = CancellationToken::create();
    QList<TranscriptionProgress> progress;
    std::optional<AssemblyAIService::Outcome> outcome;
    QString audio = TestEnvironment::writeFile(QStringLiteral("audio/meeting.mp3"), QByteArray(4096, 'a'));

    void run(AssemblyAIService::Request request = {})
    {
        if (request.audioURL.isEmpty())
            request.audioURL = audio;
        if (request.language.isEmpty())
            request.language = QStringLiteral("de");
        service.transcribe(request, cancel, [this](const TranscriptionProgress& p) { progress.append(p); },
            [this](AssemblyAIService::Outcome o) {
                ASSERT_FALSE(outcome.has_value()) << "completed twice";
                outcome = std::move(o);
            });
    }
    // Waits for the job to sit in a pause of the given length, then lets it pass.
    void passPause(qint64 ms)
    {
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return clock.pendingTimers() > 0 || outcome; }));
        ASSERT_FALSE(outcome.has_value()) << "job ended instead of pausing";
        clock.advance(ms - 1);
        ASSERT_EQ(clock.pendingTimers(), 1) << "pause shorter than " << ms;
        clock.advance(1);
    }
    bool waitForOutcome() { return TestEnvironment::waitUntil([&] { return outcome.has_value(); }); }
    QString failureText() const { return outcome && outcome->failure ? outcome->failure->description() : QString(); }
};

} // namespace

TEST_F(AssemblyAIServiceTest, UploadsStartsAndReturnsTheResultWithTheNewBalance)
{
    fake.enqueueReply(kStatus, FakeBackend::Reply::json({{"status", "queued"}}));
    fake.enqueueReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    fake.enqueueReply(kStatus, FakeBackend::Reply::json({{"status", "complete"}}));
    AssemblyAIService::Request r;
    r.speakersExpected = 2;
    r.knownSpeakers = QStringList{QStringLiteral("Anna Berg")};
    r.customSpelling = QList<QVariantMap>{{{QStringLiteral("to"), QStringLiteral("Halvora")}}};
    r.title = QStringLiteral("Weekly");
    run(r);
    passPause(5000);
    passPause(5000);
    passPause(5000);
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(outcome->result.has_value()) << failureText().toStdString();

    QStringList paths;
    for (const FakeBackend::Request& req : fake.requests())
        if (paths.isEmpty() || paths.last() != req.path)
            paths << req.path;
    EXPECT_EQ(paths.join(QLatin1Char(' ')).replace(QRegularExpression(QStringLiteral("/storage/upload/\\d+")), QStringLiteral("PUT")),
        QStringLiteral("/api/transcribe/upload-url PUT /api/transcribe/start /api/transcribe/status /api/transcribe/result"));
    EXPECT_EQ(fake.requestCount(kStatus), 4) << "\"complete\" is no finished job";
    const QJsonObject body = fake.requests(kStart).first().json();
    EXPECT_EQ(body.value(QStringLiteral("speakers_expected")).toInt(), 2);
    EXPECT_FALSE(body.contains(QStringLiteral("custom_spelling")));

    EXPECT_EQ(progress.first(), TranscriptionProgress::uploading(0, 4096));
    EXPECT_EQ(progress.count(TranscriptionProgress::queued()), 1);
    EXPECT_GE(progress.count(TranscriptionProgress::transcribing()), 2);
    EXPECT_FALSE(progress.contains(TranscriptionProgress::complete()));

    const TranscriptionResult& result = *outcome->result;
    EXPECT_FALSE(result.utterances.isEmpty());
    EXPECT_EQ(result.detectedSpeakers.size(), 2);
    EXPECT_EQ(session->balance, fake.balanceCents());
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("Cloud transcription started: job_id=job-")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cloud transcription complete: %1 utterances, cost=").arg(result.utterances.size())));
}

TEST_F(AssemblyAIServiceTest, TransportFailuresRetryAfter10_20_40SecondsThenGiveUp)
{
    fake.setReply(kStatus, FakeBackend::Reply::drop());
    run();
    passPause(10000);
    passPause(20000);
    passPause(40000);
    ASSERT_TRUE(waitForOutcome());
    ASSERT_TRUE(outcome->failure.has_value());
    EXPECT_EQ(failureText(), QStringLiteral("Netzwerkverbindung nach 4 Versuchen verloren"));
    EXPECT_TRUE(progress.contains(TranscriptionProgress::retrying(3, 3)));
    EXPECT_FALSE(progress.contains(TranscriptionProgress::retrying(4, 3)));
    const QString log = TestEnvironment::readLog();
    for (const char* line : {"Cloud polling network error (attempt 1/3), retrying in 10s",
             "Cloud polling network error (attempt 2/3), retrying in 20s",
             "Cloud polling network error (attempt 3/3), retrying in 40s", "Cloud polling aborted after 3 retries: "})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
}

TEST_F(AssemblyAIServiceTest, AStatusAnswerResetsTheRetryCounter)
{
    // Dropped connections until the third retry has begun, one answer, then drops again.
    std::atomic<int> phase {0};
    fake.setHandler(kStatus, [&](const FakeBackend::Request&) {
        if (phase == 1)
            return FakeBackend::Reply::json({{"status", "processing"}});
        if (phase == 3)
            return FakeBackend::Reply::json({{"status", "completed"}});
        return FakeBackend::Reply::drop();
    });
    run();
    passPause(10000);
    passPause(20000);
    passPause(40000 - 1);
    phase = 1;
    clock.advance(1);
    passPause(5000 - 1);
    phase = 2;
    clock.advance(1);
    passPause(10000 - 1); // attempt 1 again
    phase = 3;
    clock.advance(1);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(outcome->result.has_value()) << failureText().toStdString();
    EXPECT_EQ(progress.count(TranscriptionProgress::retrying(1, 3)), 2);
}

TEST_F(AssemblyAIServiceTest, BackendFailuresEndTheJobAtOnce)
{
    struct Case {
        const char* name;
        QString path;
        FakeBackend::Reply reply;
        QString text;
    };
    const Case cases[] = {
        // The vendor's reason for a failed job reaches the log, never the user.
        {"status error about the audio", kStatus,
            FakeBackend::Reply::json({{"status", "error"}, {"error", R"(Vendor: {"error":"audio too short"})"}}),
            QStringLiteral("Die Aufnahme lässt sich nicht transkribieren: Die Audiodatei ist leer, zu kurz oder beschädigt.")},
        {"status error without text", kStatus, FakeBackend::Reply::json({{"status", "error"}}),
            QStringLiteral("Der Server hat gerade ein Problem. Bitte versuche es später erneut.")},
        // A refused request is final; a server error (5xx) is waited out.
        {"status request refused", kStatus, FakeBackend::Reply::error(400, QStringLiteral("boom")),
            QStringLiteral("Der Server hat den Auftrag abgelehnt. Bitte versuche es erneut oder wende dich an den Support.")},
        {"start answers 402", kStart, FakeBackend::Reply::json({{"balance_cents", 30}}, 402),
            QStringLiteral("Guthaben reicht nicht aus (0,30€). Bitte lade Guthaben auf.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearLog();
        fake.enqueueReply(c.path, c.reply);
        outcome.reset();
        run();
        ASSERT_TRUE(waitForOutcome());
        ASSERT_TRUE(outcome->failure.has_value());
        EXPECT_EQ(failureText(), c.text);
        EXPECT_EQ(clock.pendingTimers(), 0);
        EXPECT_LE(fake.requestCount(kStatus), 1);
    }
    EXPECT_FALSE(session->balance.has_value());
}

TEST_F(AssemblyAIServiceTest, UnauthorizedStartRefreshesOnceAndUploadsAgain)
{
    fake.enqueueReply(kStart, FakeBackend::Reply::error(401, QStringLiteral("expired")));
    run();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(outcome->result.has_value()) << failureText().toStdString();
    EXPECT_EQ(session->refreshes, 1);
    EXPECT_EQ(fake.requestCount(kStart), 2);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 2);

    // Without a session nothing goes out; a refresh that fails ends the job.
    fake.clearLog();
    outcome.reset();
    session->signedOut = true;
    run();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcome->failure->cloudError()->kind(), CloudAPIError::Kind::Unauthorized);
    EXPECT_TRUE(fake.requests().isEmpty());
    EXPECT_TRUE(progress.size() > 0);
}

TEST_F(AssemblyAIServiceTest, PollingGivesUpAfter1800Seconds)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    run();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return clock.pendingTimers() > 0; }));
    // The pause fires late, as after a suspended laptop: the next poll is at 1795 s.
    clock.advance(1795000);
    passPause(5000); // the poll at exactly 1800 s still goes out
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kStatus) == 3 || outcome; }));
    EXPECT_FALSE(outcome.has_value());
    passPause(5000);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(failureText(), QStringLiteral("Transkription dauert zu lange (über 30 Minuten ohne Fortschritt)"));
    EXPECT_EQ(fake.requestCount(kStatus), 3);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Cloud polling timeout after 30 minutes for job job-")));
}

TEST_F(AssemblyAIServiceTest, CancellingEndsTheJobQuietlyDuringAPauseOrARequest)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    run();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return clock.pendingTimers() > 0; }));
    cancel->cancel();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->failure->isCancelled());
    EXPECT_EQ(clock.pendingTimers(), 0);

    // A request in flight is aborted and not counted as a network failure.
    fake.clearLog();
    outcome.reset();
    cancel = CancellationToken::create();
    fake.setHandler(QStringLiteral("/api/transcribe/upload-url"), [](const FakeBackend::Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return FakeBackend::Reply::error(500, QStringLiteral("late"));
    });
    run();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/upload-url")) == 1; }));
    const int before = progress.size();
    cancel->cancel();
    ASSERT_TRUE(waitForOutcome());
    EXPECT_TRUE(outcome->failure->isCancelled());
    EXPECT_EQ(progress.size(), before);
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("Cloud polling network error")));
}

// A result that keeps failing spends the same three retries as the status
// requests before it; answers that keep failing are the server's trouble.
TEST_F(AssemblyAIServiceTest, PersistentFailuresSpendOneBudgetAndNameTheServer)
{
    const QString kResult = QStringLiteral("/api/transcribe/result");
    const QString serverText = QStringLiteral("Der Server hat gerade ein Problem. Bitte versuche es später erneut.");
    struct Case {
        const char* name;
        QString path;
        FakeBackend::Reply reply;
        QString text;
    };
    const Case cases[] = {
        {"the result fetch answers 500", kResult, FakeBackend::Reply::error(500, QStringLiteral("upstream")), serverText},
        {"the result is unreadable", kResult, FakeBackend::Reply::raw(200, "{\"text\":", "application/json"), serverText},
        {"the status answers 502", kStatus, FakeBackend::Reply::error(502, QStringLiteral("bad gateway")), serverText},
        {"the result connection drops", kResult, FakeBackend::Reply::drop(),
            QStringLiteral("Netzwerkverbindung nach 4 Versuchen verloren")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clearLog();
        fake.setReply(c.path, c.reply);
        outcome.reset();
        progress.clear();
        run();
        passPause(10000);
        passPause(20000);
        passPause(40000);
        ASSERT_TRUE(waitForOutcome());
        ASSERT_TRUE(outcome->failure.has_value());
        EXPECT_EQ(failureText(), c.text);
        EXPECT_EQ(fake.requestCount(c.path), 4);
        EXPECT_EQ(progress.count(TranscriptionProgress::retrying(1, 3)), 1);
        EXPECT_EQ(clock.pendingTimers(), 0);
        fake.clearScript(c.path);
    }
}

// A refusal of the upload address or of the start reads in our words by its
// kind; the backend's own text, which may relay the vendor's, only reaches the log.
TEST_F(AssemblyAIServiceTest, RefusalsAreToldInPlainWordsAndLoggedAsSent)
{
    const QString kUploadURL = QStringLiteral("/api/transcribe/upload-url");
    const QString vendor = QStringLiteral("AssemblyAI: {\"error\":\"audio too short\"}");
    const QString refused = QStringLiteral("Der Server hat den Auftrag abgelehnt. Bitte versuche es erneut oder wende dich an den Support.");
    const QString unusable = QStringLiteral("Die Aufnahme lässt sich nicht transkribieren: Die Audiodatei ist leer, zu kurz oder beschädigt.");
    const QString trouble = QStringLiteral("Der Server hat gerade ein Problem. Bitte versuche es später erneut.");
    const QString later = QStringLiteral("Der Server ist gerade ausgelastet. Bitte versuche es in ein paar Minuten erneut.");
    struct Case {
        const char* name;
        QString path;
        int status;
        QString backendText;
        QString text;
    };
    const Case cases[] = {
        {"upload address, the vendor's audio complaint", kUploadURL, 400, vendor, unusable},
        {"start, the vendor's audio complaint", kStart, 400, vendor, unusable},
        {"start, the same complaint as a server error", kStart, 500, vendor, unusable},
        {"start, unprocessable", kStart, 422, QStringLiteral("unprocessable"), unusable},
        {"start, forbidden", kStart, 403, QStringLiteral("AssemblyAI: account suspended"), refused},
        {"upload address, bad request", kUploadURL, 400, QStringLiteral("bad request"), refused},
        {"start, upstream failure", kStart, 502, QStringLiteral("AssemblyAI: {\"status\":502}"), trouble},
        {"upload address, server error", kUploadURL, 500, QStringLiteral("db down"), trouble},
        {"start, rate limited", kStart, 429, QStringLiteral("slow down"), later},
        // The client keeps no words of an overloaded service: the status alone is logged.
        {"start, overloaded", kStart, 503, QString(), later},
        {"upload address, overloaded", kUploadURL, 503, QStringLiteral("maintenance"), later},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.enqueueReply(c.path, FakeBackend::Reply::error(c.status, c.backendText));
        outcome.reset();
        run();
        ASSERT_TRUE(waitForOutcome());
        ASSERT_TRUE(outcome->failure.has_value());
        EXPECT_EQ(failureText(), c.text);
        EXPECT_FALSE(failureText().contains(QStringLiteral("AssemblyAI")));
        EXPECT_TRUE(TestEnvironment::readLog().contains(
            QStringLiteral("Cloud request refused (HTTP %1): %2").arg(c.status).arg(c.backendText)));
    }

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    const struct {
        int status;
        QString text;
    } english[] = {
        {403, QStringLiteral("The server refused the request. Please try again or contact support.")},
        {415, QStringLiteral("The recording cannot be transcribed: the audio file is empty, too short or damaged.")},
        {500, QStringLiteral("The server has a problem right now. Please try again later.")},
        {429, QStringLiteral("The server is busy right now. Please try again in a few minutes.")},
    };
    for (const auto& e : english) {
        fake.enqueueReply(kStart, FakeBackend::Reply::error(e.status, QStringLiteral("x")));
        outcome.reset();
        run();
        ASSERT_TRUE(waitForOutcome());
        EXPECT_EQ(failureText(), e.text) << e.status;
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
