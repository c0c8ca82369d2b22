#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "app/pipeline/SpeakerHandOver.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Customer.h"
#include "models/Meeting.h"
#include "models/SpellingCorrection.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "platform/Clock.h"
#include "platform/PartialFiles.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "platform/AppLogger.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/AudioRecorderService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "core/TextRules.h"
#include "services/pricing/TranscriptionEtaEstimator.h"
#include "services/pricing/TranscriptionProgress.h"
#include "support/AudioTestUtil.h"
#include "support/CollectingNotifications.h"
#include "support/IdleRecorder.h"
#include "support/FakeBackend.h"
#include "support/FifoTrap.h"
#include "support/FullDisk.h"
#include "support/HeldBalance.h"
#include "support/HostileFile.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

namespace {

// Which windows are open is the one thing here a test has to stage.
class Windows final : public WindowRegistry {
public:
    QList<WindowInfo> list;
    QStringList opened;
    QList<quintptr> fronted;
    QList<WindowInfo> windows() const override { return list; }
    void open(const QString& identifier) override { opened << identifier; }
    void close(quintptr handle) override
    {
        list.removeIf([&](const WindowInfo& w) { return w.handle == handle; });
    }
    void bringToFront(quintptr handle) override { fronted << handle; }
    void setFrame(quintptr, const QRect&) override { }
    void activateApplication() override { }
    void showMain() { list.append({1, QStringLiteral("main"), QStringLiteral("Halvora"), true, QRect(0, 0, 1000, 700)}); }
};

const QString kStart = QStringLiteral("/api/transcribe/start");
const QString kStatus = QStringLiteral("/api/transcribe/status");
const QString kResult = QStringLiteral("/api/transcribe/result");

QString makeAudio(const QString& name, double seconds = 2.0)
{
    const QString path = QDir(Paths::tempDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                          QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                          QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                          QStringLiteral("-ac"), QStringLiteral("1"), path});
    p.waitForFinished(30000);
    return path;
}

// A WAV of silence whose samples are a hole in the file: large on paper, no
// space taken, and quick for ffmpeg at eight channels of 192 kHz.
QString makeSilentWav(const QString& name, quint32 dataBytes)
{
    const QString path = QDir(Paths::tempDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const quint16 channels = 8, bits = 16, block = channels * bits / 8;
    const quint32 rate = 192000;
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << rate << quint32(rate * block) << block << bits;
    out.writeRawData("data", 4);
    out << dataBytes;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header) != header.size() || !f.resize(header.size() + qint64(dataBytes)))
        ADD_FAILURE() << "could not write " << path.toStdString();
    return path;
}

class PipelineTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    CollectingNotifications notes;
    Windows windows;
    IdleRecorder* recorder = nullptr;
    std::unique_ptr<AppState> state;

    void SetUp() override
    {
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        NotificationService::setShared(&notes);
        WindowRegistry::setShared(&windows);
        windows.showMain();
        auto r = std::make_unique<IdleRecorder>();
        recorder = r.get();
        state = std::make_unique<AppState>(std::move(r));
        signIn();
        fake.clearLog();
    }

    void TearDown() override
    {
        state.reset();
        NotificationService::setShared(nullptr);
        WindowRegistry::setShared(nullptr);
    }

    void signIn()
    {
        CloudAuthService& auth = CloudAuthService::shared();
        bool done = false;
        auth.login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) {
            EXPECT_TRUE(r.ok());
            done = true;
        });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    }

    // A stopped recording waiting in the save sheet, saved under the title.
    std::shared_ptr<Transcription> save(const QString& title, bool transcribe, const RecordingSetUp& setUp = {})
    {
        state->setPendingWavURL(makeAudio(QStringLiteral("temp_recording_%1.wav").arg(title)));
        state->setPendingFilename(title);
        state->beginSave(title, transcribe, std::nullopt, setUp);
        return record(state->navigateToTranscription());
    }

    std::shared_ptr<Transcription> record(const std::shared_ptr<Transcription>& t) const { return t ? state->fetchTranscription(t->id()) : nullptr; }

    std::shared_ptr<Transcription> import(const QString& title, bool preCompress = false, const RecordingSetUp& setUp = {})
    {
        // The same title is the same file: a repeated import must not rewrite it under a running job.
        QString audio = QDir(Paths::tempDir()).filePath(QStringLiteral("import/%1.mp3").arg(title));
        if (!QFile::exists(audio))
            audio = makeAudio(QStringLiteral("import/%1.mp3").arg(title));
        state->startTranscription(audio, title, std::nullopt, std::nullopt, preCompress, setUp);
        if (!claimed())
            return nullptr;
        const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
            [&](const Transcription& t) { return t.title() == title; });
        return found.empty() ? nullptr : found.front();
    }
    // Every import confirmed has its meeting made or was refused.
    bool claimed() const
    {
        return TestEnvironment::waitUntil([this] { return !state->pipeline().isClaiming(); }, 30000);
    }

    bool waitForStatus(const std::shared_ptr<Transcription>& r, const QStringList& statuses, int ms = 20000)
    {
        return TestEnvironment::waitUntil([&] { return statuses.contains(r->statusRaw()); }, ms);
    }
    // Lets the driver's pause after a failed status request pass once it has begun.
    void passRetry(int attempt, qint64 ms)
    {
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            return state->transcriptionActivity().progress().value<TranscriptionProgress>()
                == TranscriptionProgress::retrying(attempt, 3);
        }));
        clock.advance(ms);
    }
    // Runs the meeting's job to its end, letting every pause of the driver
    // after a failed request pass.
    bool runToEnd(const std::shared_ptr<Transcription>& r)
    {
        const QString pauseLine = QStringLiteral("), retrying in ");
        int passed = TestEnvironment::readLog().count(pauseLine);
        return TestEnvironment::waitUntil([&] {
            const int pauses = TestEnvironment::readLog().count(pauseLine);
            if (pauses > passed) {
                passed = pauses;
                clock.advance(40000);
            }
            return idle() && QStringList {"failed", "needsSpeakerAssignment", "complete", "analyzing"}.contains(r->statusRaw());
        }, 30000);
    }
    ConversionQueue& conversions() const { return state->pipeline().conversions(); }
    // Each drain runs real ffmpeg conversions one after the other; a machine
    // busy with the whole suite has been seen to need more than the usual wait.
    static constexpr int kConversionWaitMs = 60000;
    bool conversionsDrained() const
    {
        return TestEnvironment::waitUntil([this] { return !conversions().isDraining(); }, kConversionWaitMs);
    }
    bool idle() const { return !state->isTranscribing() && state->pipeline().transcriptions().waiting().isEmpty() && !state->pipeline().transcriptions().isDraining(); }

    // Two companies of the library, with no rules yet.
    struct Companies {
        std::shared_ptr<Customer> nordwind, suedstern;
    };
    static Companies nordwindAndSuedstern()
    {
        Companies c {Customer::create(QStringLiteral("Nordwind")), Customer::create(QStringLiteral("Südstern"))};
        DatabaseService::shared().modelContext().insert(c.nordwind);
        DatabaseService::shared().modelContext().insert(c.suedstern);
        return c;
    }
    // A file imported for the chosen companies and people is transcribed,
    // and its lines read as the spelling rules left them.
    void expectTranscribedAs(const char* title, const RecordingSetUp& chosen, const QStringList& lines)
    {
        const auto r = import(QString::fromUtf8(title), false, chosen);
        ASSERT_TRUE(r);
        ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"})) << r->statusRaw().toStdString();
        ASSERT_EQ(r->utterances().size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(r->utterances()[i].text, lines[i]);
        EXPECT_EQ(r->rawTranscriptText(), lines.join(QLatin1Char(' ')));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    }
};

} // namespace

TEST_F(PipelineTest, ARecordingBecomesATranscriptWithItsMp3AndNoWav)
{
    // The real recorder on the test sound server's default input.
    state = std::make_unique<AppState>();
    state->startRecording();
    ASSERT_TRUE(state->isRecording()) << state->lastError().value_or(QString()).toStdString();
    const QString recording = state->audioRecorder().currentRecordingURL();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo(recording).size() > 100000; }));
    state->stopRecording();
    ASSERT_EQ(state->pendingWavURL(), recording);
    const QString wav = *state->pendingWavURL();
    state->beginSave(QStringLiteral("Weekly"), true, std::nullopt);
    const auto r = record(state->navigateToTranscription());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->statusRaw(), QStringLiteral("converting"));
    EXPECT_FALSE(state->showReviewSheet());
    EXPECT_FALSE(state->pendingWavURL().has_value());

    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"})) << r->statusRaw().toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));

    const QString mp3 = r->audioURL()->toLocalFile();
    EXPECT_EQ(QFileInfo(mp3).absolutePath(), QDir(TestEnvironment::home()).filePath(QStringLiteral("Documents/Halvora")));
    EXPECT_GT(QFileInfo(mp3).size(), 1000);
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_FALSE(state->pendingConversions().contains(r->id()));
    EXPECT_FALSE(r->utterances().isEmpty());
    EXPECT_TRUE(r->rawTranscriptText().has_value());
    EXPECT_GT(r->duration(), 0);

    QStringList seen;
    for (const FakeBackend::Request& q : fake.requests()) {
        const QString p = q.path.startsWith(QLatin1String("/storage/upload/")) ? QStringLiteral("PUT") : q.path;
        if (!seen.contains(p))
            seen << p;
    }
    for (const char* p : {"/api/balance", "/api/transcribe/upload-url", "PUT", "/api/transcribe/start",
             "/api/transcribe/status", "/api/transcribe/result"})
        EXPECT_TRUE(seen.contains(QString::fromUtf8(p))) << p;
    EXPECT_LT(seen.indexOf(QStringLiteral("/api/balance")), seen.indexOf(QStringLiteral("/api/transcribe/upload-url")));
    EXPECT_EQ(fake.requests(kStart).first().json().value(QStringLiteral("speakers_expected")).toInt(), 2);

    ASSERT_FALSE(notes.posted.isEmpty());
    EXPECT_EQ(notes.posted.last().first, QStringLiteral("Transkription fertig"));
    EXPECT_TRUE(notes.posted.last().second.startsWith(QStringLiteral("Weekly")));
    EXPECT_EQ(state->transcriptionActivity().progress().value<TranscriptionProgress>(), TranscriptionProgress::complete());
    EXPECT_FALSE(state->currentTranscription());
    EXPECT_EQ(state->flashToastMessage(), QStringLiteral("Transkription gestartet"));
}

TEST_F(PipelineTest, TheCreditGateAfterTheConversion)
{
    fake.setBalanceCents(49);
    const auto poor = save(QStringLiteral("Poor"), true);
    ASSERT_TRUE(waitForStatus(poor, {"failed"}));
    EXPECT_EQ(poor->errorMessage(), QStringLiteral("Guthaben reicht nicht aus (0,49€). Bitte lade Guthaben auf."));
    EXPECT_TRUE(state->showInsufficientBalanceAlert());
    EXPECT_TRUE(QFile::exists(poor->audioURL()->toLocalFile())) << "the MP3 stays for a retry";
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("runSaveConversion: Guthaben reicht nicht aus — Eintrag bleibt als .failed retrybar (REC-SAFE-01)")));
    for (const FakeBackend::Request& q : fake.requests())
        EXPECT_FALSE(q.path.startsWith(QLatin1String("/api/transcribe"))) << q.path.toStdString();

    fake.setBalanceCents(50);
    const auto enough = save(QStringLiteral("Enough"), true);
    ASSERT_TRUE(waitForStatus(enough, {"needsSpeakerAssignment", "complete", "analyzing"}));
    EXPECT_EQ(fake.requestCount(kStart), 1);
    EXPECT_EQ(TestEnvironment::readLog().count(
                  QStringLiteral("requestNotificationAuthorizationIfNeeded: einmalige Auth-Anfrage beim ersten Save")),
        1);
}

// The sign-in ends before a transcription starts (the refresh of an expired
// session is refused): a signed-out 0 is no balance. The meeting waits as
// failed for its retry, saying the sign-in ended; nothing speaks of credit,
// no top-up window opens and nothing is uploaded. A recording's save and an
// import take the same gate.
TEST_F(PipelineTest, AnEndedSignInIsNoLackOfCredit)
{
    fake.expireAccessToken();
    fake.setReply(QStringLiteral("/api/auth/refresh"), FakeBackend::Reply::error(401, QStringLiteral("expired")));
    const QString said = QString::fromUtf8("Deine Anmeldung ist abgelaufen, die Transkription wurde nicht gestartet. Melde dich "
                                           "erneut an und starte sie dann mit „Erneut versuchen“.");
    for (const bool imported : {false, true}) {
        SCOPED_TRACE(imported ? "import" : "recording");
        const auto r = imported ? import(QStringLiteral("Abgemeldet Import")) : save(QStringLiteral("Abgemeldet"), true);
        ASSERT_TRUE(r);
        ASSERT_TRUE(waitForStatus(r, {"failed"}, 60000)) << r->statusRaw().toStdString();
        EXPECT_FALSE(CloudAuthService::shared().isLoggedIn());
        EXPECT_EQ(r->errorMessage(), said);
        EXPECT_EQ(state->lastError(), said);
        EXPECT_FALSE(state->showInsufficientBalanceAlert()) << "the top-up window opened for an ended sign-in";
    }
    for (const FakeBackend::Request& q : fake.requests())
        EXPECT_FALSE(q.path.startsWith(QLatin1String("/api/transcribe")) || q.path.startsWith(QLatin1String("/storage/")))
            << q.path.toStdString();
}

TEST_F(PipelineTest, ASaveWithoutTranscriptionCompletesWithItsDuration)
{
    const auto r = save(QStringLiteral("Nur Aufnahme"), false);
    ASSERT_TRUE(conversionsDrained());
    EXPECT_EQ(r->statusRaw(), QStringLiteral("complete"));
    EXPECT_NEAR(r->duration(), 2.0, 0.2);
    EXPECT_EQ(notes.posted.last(), qMakePair(QStringLiteral("Meeting gespeichert"), QStringLiteral("Nur Aufnahme.mp3")));
    EXPECT_EQ(state->flashToastMessage(), QStringLiteral("Aufnahme gespeichert"));
    EXPECT_GE(recorder->monitorStarts, 1);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/balance")), 0);
}

// A library that writes nothing (a read of it failed part-way) cannot hold
// the meeting, so the recording stays where the next start offers it back.
TEST_F(PipelineTest, ARecordingSavedWhileTheLibraryWritesNothingIsOfferedAgain)
{
    DatabaseService::shared().modelContainer().noteIncompleteRead(
        SQLITE_IOERR, QStringLiteral("disk I/O error"), Transcription::entityDescription().table());
    const auto r = save(QStringLiteral("Gesperrt"), false);
    ASSERT_TRUE(r);
    const QString wav = state->pendingConversions().value(r->id()).wavURL;
    ASSERT_FALSE(wav.isEmpty());
    ASSERT_TRUE(conversionsDrained());
    EXPECT_FALSE(r->isPersisted());
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_TRUE(QFile::exists(AudioRecorderService::unsavedMarker(wav)));
    // Nothing says it was saved: the toast and the notification say the opposite.
    EXPECT_EQ(state->flashToastMessage(), QStringLiteral("Aufnahme nicht gespeichert"));
    ASSERT_FALSE(notes.posted.isEmpty());
    EXPECT_EQ(notes.posted.last(), qMakePair(QStringLiteral("Meeting nicht gespeichert"), QStringLiteral("Gesperrt.mp3")));
    for (const auto& note : std::as_const(notes.posted))
        EXPECT_NE(note.first, QStringLiteral("Meeting gespeichert"));
}

TEST_F(PipelineTest, AFailingStartOffersARetryAnd402ShowsTheBalanceSheet)
{
    fake.enqueueReply(kStart, FakeBackend::Reply::error(500, QStringLiteral("boom")));
    const auto r = import(QStringLiteral("Import"));
    ASSERT_TRUE(r);
    ASSERT_TRUE(waitForStatus(r, {"failed"}));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    ASSERT_TRUE(state->errorNotice().has_value());
    EXPECT_TRUE(state->errorNotice()->text.startsWith(QStringLiteral("Transkription fehlgeschlagen: ")));
    EXPECT_EQ(state->lastError(), state->errorNotice()->text);
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Der Server hat gerade ein Problem. Bitte versuche es später erneut."));
    EXPECT_FALSE(state->transcriptionActivity().progress().isValid());
    ASSERT_TRUE(state->errorNotice()->retry);

    state->errorNotice()->retry();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kStart) == 2; }));
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"}));

    state->setErrorNotice(std::nullopt);
    fake.enqueueReply(kStart, FakeBackend::Reply::json({{"balance_cents", 12}}, 402));
    const auto poor = import(QStringLiteral("Zweiter Import"));
    ASSERT_TRUE(waitForStatus(poor, {"failed"}));
    EXPECT_TRUE(state->showInsufficientBalanceAlert());
    EXPECT_FALSE(state->errorNotice().has_value());
}

// The banner reports one meeting's failure: a retry started elsewhere (the
// detail screen's toolbar) makes it out of date, a notice about nothing in
// particular stays until the user closes it.
TEST_F(PipelineTest, AFailureBannerLastsOnlyWhileItsMeetingIsFailed)
{
    fake.enqueueReply(kStart, FakeBackend::Reply::error(500, QStringLiteral("boom")));
    const auto r = import(QStringLiteral("Import"));
    ASSERT_TRUE(r);
    ASSERT_TRUE(waitForStatus(r, {"failed"}));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    ASSERT_TRUE(state->errorNotice().has_value());

    r->setStatusRaw(QStringLiteral("failed"));
    r->setTitle(QStringLiteral("Umbenannt"));
    EXPECT_TRUE(state->errorNotice().has_value()) << "still failed";

    state->retryTranscription(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() != QStringLiteral("failed"); }));
    EXPECT_FALSE(state->errorNotice().has_value());
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"}));

    ErrorNotice other;
    other.text = QStringLiteral("Sicherung fehlgeschlagen");
    state->setErrorNotice(other);
    r->setStatusRaw(QStringLiteral("uploading"));
    ASSERT_TRUE(state->errorNotice().has_value());
    EXPECT_EQ(state->errorNotice()->text, QStringLiteral("Sicherung fehlgeschlagen"));
}

TEST_F(PipelineTest, ADroppedStatusConnectionIsRetriedThreeTimes)
{
    fake.setReply(kStatus, FakeBackend::Reply::drop());
    const auto r = import(QStringLiteral("Funkloch"));
    passRetry(1, 10000);
    EXPECT_EQ(r->statusRaw(), QStringLiteral("transcribing"));
    passRetry(2, 20000);
    passRetry(3, 40000);
    ASSERT_TRUE(waitForStatus(r, {"failed"}));
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Netzwerkverbindung nach 4 Versuchen verloren"));
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("retrying in 10s")));
    EXPECT_TRUE(log.contains(QStringLiteral("retrying in 20s")));
    EXPECT_TRUE(log.contains(QStringLiteral("retrying in 40s")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cloud polling aborted after 3 retries: ")));
}

// A job the backend has started may still finish and be billed, whatever
// happened to our requests: passing server errors are waited out like a
// dropped connection, and a retry after giving up continues with that job.
// Only a job the backend no longer knows is started again.
TEST_F(PipelineTest, ServerErrorsWhilePollingNeverPayForASecondJob)
{
    struct Case {
        const char* name;
        QList<int> status;
        QList<int> result;
        bool failsFirst;
        bool jobUnknownAtRetry;
    };
    const Case cases[] = {
        {"one 500 on a status request", {500}, {}, false, false},
        {"three server errors in a row", {500, 502, 503}, {}, false, false},
        {"server errors on the result fetch", {}, {500, 504}, false, false},
        {"four in a row: the retry continues the job", {500, 500, 500, 500}, {}, true, false},
        // The result fetch spends the same budget: the retry continues the job.
        {"the result fetch, many times", {502}, {500, 500, 500, 500, 503}, true, false},
        {"five in a row: failed, and once more after the retry", {500, 500, 500, 500, 500}, {}, true, false},
        {"the backend forgot the job: a new one", {500, 500, 500, 500}, {}, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
        fake.clearLog();
        for (int code : c.status)
            fake.enqueueReply(kStatus, FakeBackend::Reply::error(code, QStringLiteral("upstream failed")));
        for (int code : c.result)
            fake.enqueueReply(kResult, FakeBackend::Reply::error(code, QStringLiteral("upstream failed")));
        const auto r = import(QStringLiteral("Meeting %1").arg(++n));
        ASSERT_TRUE(r);
        ASSERT_TRUE(runToEnd(r));
        ASSERT_EQ(r->statusRaw() == QLatin1String("failed"), c.failsFirst) << r->errorMessage().value_or(QString()).toStdString();
        if (c.failsFirst) {
            ASSERT_EQ(fake.requestCount(kStart), 1);
            const QString firstJob = fake.requests(kStatus).first().queryItem(QStringLiteral("job_id"));
            EXPECT_EQ(r->cloudJobId(), firstJob) << "kept for the retry";
            if (c.jobUnknownAtRetry)
                fake.setHandler(kStatus, [firstJob](const FakeBackend::Request& q) {
                    return q.queryItem(QStringLiteral("job_id")) == firstJob
                        ? FakeBackend::Reply::error(404, QStringLiteral("Job not found"))
                        : FakeBackend::Reply::json({{"status", "completed"}});
                });
            state->retryTranscription(r);
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() != QLatin1String("failed"); }));
            ASSERT_TRUE(runToEnd(r));
            fake.clearScript(kStatus);
        }
        EXPECT_NE(r->statusRaw(), QStringLiteral("failed")) << r->errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(fake.requestCount(kStart), c.jobUnknownAtRetry ? 2 : 1);
        // The backend bills a job when its result is served: once per meeting.
        EXPECT_EQ(fake.requestCount(kResult) - c.result.size(), 1);
        for (const FakeBackend::Request& q : fake.requests(kResult))
            EXPECT_EQ(q.queryItem(QStringLiteral("job_id")), fake.requests(kResult).last().queryItem(QStringLiteral("job_id")));
        EXPECT_FALSE(r->cloudJobId().has_value()) << "a finished job is not continued again";
    }
}

// The job a retry continues is kept in a column of its own: stores of earlier
// editions may name jobs of another service in the former one. A cancel
// keeps the job, which runs on at the backend: the retry after it continues it.
TEST_F(PipelineTest, TheKeptJobHasAColumnOfItsOwnAndACancelKeepsIt)
{
    {
        auto old = Transcription::create(QStringLiteral("Alt"), clock.now(), QStringLiteral("de"));
        old->setAudioURL(QUrl::fromLocalFile(makeAudio(QStringLiteral("alt.mp3"))));
        old->setStatusRaw(QStringLiteral("failed"));
        old->setErrorMessage(QStringLiteral("Unterbrochen (App wurde neu gestartet)"));
        DatabaseService::shared().modelContext().insert(old);
        ASSERT_TRUE(DatabaseService::shared().save());
    }
    // The store as an earlier edition left it, opened again.
    state.reset();
    DatabaseService::resetForTesting();
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(DatabaseService::databaseURL()));
        ASSERT_TRUE(db.exec(QStringLiteral("UPDATE ZTRANSCRIPTION SET ZASSEMBLYAITRANSCRIPTID = 'fremd-7'")));
    }
    ASSERT_FALSE(DatabaseService::start());
    auto r = std::make_unique<IdleRecorder>();
    recorder = r.get();
    state = std::make_unique<AppState>(std::move(r));
    const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
        [](const Transcription& t) { return t.title() == QLatin1String("Alt"); });
    ASSERT_EQ(found.size(), 1u);
    const auto alt = found.front();
    EXPECT_EQ(alt->assemblyAITranscriptId(), QStringLiteral("fremd-7"));

    fake.setHandler(kStatus, [](const FakeBackend::Request& q) {
        return q.queryItem(QStringLiteral("job_id")) == QLatin1String("fremd-7")
            ? FakeBackend::Reply::error(400, QStringLiteral("Unknown job"))
            : FakeBackend::Reply::json({{"status", "processing"}});
    });
    state->retryTranscription(alt);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return alt->cloudJobId().has_value() && fake.requestCount(kStatus) > 0; }))
        << alt->errorMessage().value_or(QString()).toStdString();
    const QString started = *alt->cloudJobId();
    for (const FakeBackend::Request& q : fake.requests(kStatus))
        EXPECT_EQ(q.queryItem(QStringLiteral("job_id")), started);
    EXPECT_EQ(alt->assemblyAITranscriptId(), QStringLiteral("fremd-7")) << "the former column is never written";

    state->cancelTranscription(alt);
    EXPECT_EQ(alt->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_EQ(alt->cloudJobId(), started);

    fake.clearLog();
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "completed"}}));
    state->retryTranscription(alt);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return alt->statusRaw() != QLatin1String("failed"); }));
    ASSERT_TRUE(runToEnd(alt));
    EXPECT_NE(alt->statusRaw(), QStringLiteral("failed")) << alt->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(fake.requestCount(kStart), 0) << "no second job";
    ASSERT_GT(fake.requestCount(kStatus), 0);
    for (const FakeBackend::Request& q : fake.requests(kStatus))
        EXPECT_EQ(q.queryItem(QStringLiteral("job_id")), started);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("cloudJobId migration: ")));
}

// A kept job the backend no longer knows: the new upload sends the
// compressed copy of a recording above the limit, as a first run would.
TEST_F(PipelineTest, AFreshUploadAfterALostJobSendsWhatAFirstRunWould)
{
    const QString big = makeSilentWav(QStringLiteral("gross.wav"), 262144064);
    ASSERT_GT(QFileInfo(big).size(), 262144000);
    auto r = Transcription::create(QStringLiteral("Gross"), clock.now(), QStringLiteral("de"));
    r->setAudioURL(QUrl::fromLocalFile(big));
    r->setStatusRaw(QStringLiteral("failed"));
    r->setCloudJobId(QStringLiteral("job-verloren"));
    DatabaseService::shared().modelContext().insert(r);
    DatabaseService::shared().save();
    fake.setKeptBodyLimit(64 * 1024);
    fake.setHandler(kStatus, [](const FakeBackend::Request& q) {
        return q.queryItem(QStringLiteral("job_id")) == QLatin1String("job-verloren")
            ? FakeBackend::Reply::error(404, QStringLiteral("Job not found"))
            : FakeBackend::Reply::json({{"status", "completed"}});
    });

    state->retryTranscription(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() != QLatin1String("failed"); }));
    ASSERT_TRUE(runToEnd(r));
    EXPECT_NE(r->statusRaw(), QStringLiteral("failed")) << r->errorMessage().value_or(QString()).toStdString();
    ASSERT_GT(fake.requestCount(kStatus), 0);
    EXPECT_EQ(fake.requests(kStatus).first().queryItem(QStringLiteral("job_id")), QStringLiteral("job-verloren"));
    ASSERT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 1);
    const QJsonObject asked = fake.requests(QStringLiteral("/api/transcribe/upload-url")).first().json();
    EXPECT_TRUE(asked.value(QStringLiteral("file_name")).toString().endsWith(QStringLiteral("_compressed.mp3")));
    const qint64 declared = asked.value(QStringLiteral("file_size_bytes")).toInteger();
    EXPECT_GT(declared, 0);
    EXPECT_LT(declared, 262144000);
    qint64 sent = -1;
    for (const FakeBackend::Request& q : fake.requests())
        if (q.path.startsWith(QLatin1String("/storage/upload/")))
            sent = q.bodySize;
    EXPECT_EQ(sent, declared);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("prepareUploadURL: komprimiere vor Upload (250 MB, preCompress=false)")));
}

// An import the user chose to compress: when the kept job is lost and the
// retry uploads anew, it sends the compressed copy again, not the original,
// also when the application was started again in between.
TEST_F(PipelineTest, AFreshUploadAfterALostJobKeepsTheCompressionTheImportChose)
{
    struct Case {
        const char* name;
        FakeBackend::Reply lost;
        bool restart;
    };
    const Case cases[] = {
        {"the backend no longer knows the job", FakeBackend::Reply::error(410, QStringLiteral("Gone")), false},
        {"the job ended in an error, after a restart", FakeBackend::Reply::json({{"status", "error"}, {"error", "x"}}), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
        fake.clearLog();
        const QString title = QStringLiteral("Komprimiert %1").arg(++n);
        const QString wav = makeAudio(QStringLiteral("import/%1.wav").arg(title), 10.0);
        // The first run uploads and starts a job, then loses the connection to it.
        for (int i = 0; i < 4; ++i)
            fake.enqueueReply(kStatus, FakeBackend::Reply::error(500, QStringLiteral("upstream failed")));
        state->startTranscription(wav, title, std::nullopt, std::nullopt, true);
        ASSERT_TRUE(claimed());
        const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
            [&](const Transcription& t) { return t.title() == title; });
        ASSERT_EQ(found.size(), 1u);
        std::shared_ptr<Transcription> r = found.front();
        ASSERT_TRUE(runToEnd(r));
        ASSERT_EQ(r->statusRaw(), QStringLiteral("failed"));
        const QString keptJob = r->cloudJobId().value_or(QString());
        ASSERT_FALSE(keptJob.isEmpty());
        const auto uploads = [&] {
            QList<qint64> sizes;
            for (const FakeBackend::Request& q : fake.requests())
                if (q.path.startsWith(QLatin1String("/storage/upload/")))
                    sizes << q.bodySize;
            return sizes;
        };
        ASSERT_EQ(uploads().size(), 1);
        const qint64 first = uploads().first();
        EXPECT_LT(first, QFileInfo(wav).size() / 4) << "the first upload is the compressed copy";

        if (c.restart) {
            const QUuid id = r->id();
            r.reset();
            state.reset();
            DatabaseService::resetForTesting();
            ASSERT_FALSE(DatabaseService::start());
            auto recorderHere = std::make_unique<IdleRecorder>();
            recorder = recorderHere.get();
            state = std::make_unique<AppState>(std::move(recorderHere));
            r = DatabaseService::shared().modelContext().find<Transcription>(id);
            ASSERT_TRUE(r);
        }
        fake.setHandler(kStatus, [keptJob, lost = c.lost](const FakeBackend::Request& q) {
            return q.queryItem(QStringLiteral("job_id")) == keptJob ? lost : FakeBackend::Reply::json({{"status", "completed"}});
        });
        state->retryTranscription(r);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() != QLatin1String("failed"); }));
        ASSERT_TRUE(runToEnd(r));
        fake.clearScript(kStatus);
        EXPECT_NE(r->statusRaw(), QStringLiteral("failed")) << r->errorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(fake.requestCount(kStart), 2) << "a new job for the lost one";
        ASSERT_EQ(uploads().size(), 2);
        EXPECT_EQ(uploads().last(), first);
    }
}

TEST_F(PipelineTest, TwoSavesConvertOneAfterTheOtherAndACancelHolds)
{
    // The first job stays in polling until it is cancelled.
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    QList<std::optional<QUuid>> converting;
    QObject::connect(&state->transcriptionActivity(), &TranscriptionActivityState::convertingTranscriptionIDChanged,
        [&] { converting << state->transcriptionActivity().convertingTranscriptionID(); });

    const auto first = save(QStringLiteral("Erstes"), true);
    const auto second = save(QStringLiteral("Zweites"), true);
    EXPECT_EQ(first->statusRaw(), QStringLiteral("converting"));
    EXPECT_EQ(second->statusRaw(), QStringLiteral("converting"));
    EXPECT_TRUE(conversions().isDraining());

    ASSERT_TRUE(TestEnvironment::waitUntil(
        [&] { return state->currentTranscription() == first && fake.requestCount(kStatus) > 0; }, kConversionWaitMs));
    ASSERT_TRUE(conversionsDrained());
    // Never two conversions at a time: the second began only after the first had ended.
    const QList<std::optional<QUuid>> expected {first->id(), std::nullopt, second->id(), std::nullopt};
    EXPECT_EQ(converting, expected);
    EXPECT_EQ(second->statusRaw(), QStringLiteral("uploading")) << "waiting behind the first job";

    state->cancelTranscription(first);
    EXPECT_EQ(first->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(first->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_FALSE(state->isTranscribing() && state->currentTranscription() == first);

    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "completed"}}));
    ASSERT_TRUE(waitForStatus(second, {"needsSpeakerAssignment", "complete", "analyzing"}));
    clock.advance(60000);
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(first->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(first->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("runTranscriptionJob: Task abgebrochen (TRX-09)")));
}

TEST_F(PipelineTest, CancellingWaitingWorkKeepsTheRestInOrder)
{
    // Nothing drains while the queue is held, so the waiting lists stay put.
    conversions().hold();
    QList<std::shared_ptr<Transcription>> saved;
    for (const char* t : {"A", "B", "C"})
        saved << save(QString::fromUtf8(t), true);
    state->cancelTranscription(saved[1]);
    EXPECT_EQ(conversions().waiting(), (QList<QUuid> {saved[0]->id(), saved[2]->id()}));
    EXPECT_TRUE(state->pendingConversions().contains(saved[1]->id()));
    EXPECT_EQ(saved[1]->statusRaw(), QStringLiteral("failed"));

    // The retry of a cancelled conversion queues it again; a second retry only logs.
    state->retryConversion(saved[1]);
    EXPECT_EQ(saved[1]->statusRaw(), QStringLiteral("converting"));
    EXPECT_FALSE(saved[1]->errorMessage().has_value());
    state->retryConversion(saved[1]);
    EXPECT_EQ(conversions().waiting().count(saved[1]->id()), 1);

    // Without its WAV the retry forgets the snapshot and keeps the status.
    state->cancelTranscription(saved[2]);
    QFile::remove(state->pendingConversions().value(saved[2]->id()).wavURL);
    state->retryConversion(saved[2]);
    EXPECT_EQ(saved[2]->errorMessage(), QStringLiteral("Keine Audio-Datei vorhanden"));
    EXPECT_EQ(saved[2]->statusRaw(), QStringLiteral("failed"));
    EXPECT_FALSE(state->pendingConversions().contains(saved[2]->id()));

    // A finished record is no pipeline work: only the warning.
    const auto done = Transcription::create(QStringLiteral("Fertig"), clock.now(), QStringLiteral("de"));
    done->setStatusRaw(QStringLiteral("complete"));
    DatabaseService::shared().modelContext().insert(done);
    state->cancelTranscription(done);
    EXPECT_EQ(done->statusRaw(), QStringLiteral("complete"));
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("cancelTranscription: Transcription weder wartend noch aktiv — No-Op")));

    // A record deleted while it waits is skipped by the drain; the others convert.
    DatabaseService::shared().modelContext().remove(saved[0].get());
    conversions().release();
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const auto d = save(QStringLiteral("D"), true);
    ASSERT_TRUE(conversionsDrained());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("nicht gefunden — Job uebersprungen")));
    EXPECT_NE(saved[1]->statusRaw(), QStringLiteral("converting"));
    EXPECT_NE(d->statusRaw(), QStringLiteral("converting"));
}

// Between a finished conversion (or an import) and the queue the meeting
// waits for the balance, showing as busy with Cancel offered: a Cancel then
// must hold, and nothing is uploaded when the balance arrives.
TEST_F(PipelineTest, ACancelWhileTheBalanceIsCheckedHolds)
{
    HeldBalance balance(fake);
    const auto saved = save(QStringLiteral("Gespeichert"), true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return balance.asked() == 1; }));
    EXPECT_FALSE(conversions().runningID().has_value()) << "the conversion has ended";
    EXPECT_EQ(saved->statusRaw(), QStringLiteral("converting"));
    const auto imported = import(QStringLiteral("Importiert"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return balance.asked() == 2; }));

    for (const auto& r : {saved, imported}) {
        state->cancelTranscription(r);
        EXPECT_EQ(r->statusRaw(), QStringLiteral("failed"));
        EXPECT_EQ(r->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    }
    balance.release();
    ASSERT_TRUE(conversionsDrained());
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(idle());
    for (const auto& r : {saved, imported}) {
        EXPECT_EQ(r->statusRaw(), QStringLiteral("failed"));
        EXPECT_EQ(r->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    }
    for (const FakeBackend::Request& q : fake.requests())
        EXPECT_FALSE(q.path.startsWith(QLatin1String("/api/transcribe")) || q.path.startsWith(QLatin1String("/storage"))) << q.path.toStdString();
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("weder wartend noch aktiv")));

    // Retried, the meeting goes through as usual.
    state->retryTranscription(imported);
    ASSERT_TRUE(waitForStatus(imported, {"needsSpeakerAssignment", "complete", "analyzing"}));
    EXPECT_EQ(fake.requestCount(kStart), 1);
}

// The service is told no spelling rules: the companies' rules are applied to
// what it heard, and a new transcript opens again the questions decided on
// the text it replaced, so their corrections can be applied to it.
TEST_F(PipelineTest, ANewTranscriptTakesTheRulesAndReopensTheDecidedQuestions)
{
    auto acme = Customer::create(QStringLiteral("Acme"));
    DatabaseService::shared().modelContext().insert(acme);
    acme->setSpellingCorrections({SpellingCorrection {{QStringLiteral("Anna")}, QStringLiteral("Anne")},
        SpellingCorrection {{QStringLiteral("Morgen")}, QStringLiteral("Tag")}});
    RecordingSetUp chosen;
    chosen.customers = {acme.get()};
    const auto r = import(QStringLiteral("Regeln"), false, chosen);
    ASSERT_TRUE(r);
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"})) << r->statusRaw().toStdString();
    ASSERT_EQ(r->utterances().size(), 2);
    EXPECT_EQ(r->utterances()[0].text, QStringLiteral("Guten Tag zusammen."));
    EXPECT_EQ(r->utterances()[1].text, QStringLiteral("Hallo Anne."));
    EXPECT_EQ(r->rawTranscriptText(), QStringLiteral("Guten Tag zusammen. Hallo Anne."));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));

    const TranscriptReviewItem decided(QStringLiteral("Hallo Anne."), QStringLiteral("Anne"), 0.7,
        QStringLiteral("Heißt die Person wirklich Anne?"), TranscriptReviewItem::State::Confirmed,
        TranscriptReviewItem::Kind::Person, std::nullopt);
    r->setReviewItems({decided});
    // Its speakers confirmed, one of them as a person of the library.
    auto ben = StoredParticipant::create(QStringLiteral("Ben Kurz"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(ben);
    ASSERT_FALSE(r->speakerMappings().isEmpty());
    r->speakerMappings().first()->setParticipant(ben.get());
    for (SpeakerMapping* m : r->speakerMappings())
        m->setUserLocked(true);
    ben->setUsageCount(ben->confirmedMeetingCount());
    ASSERT_EQ(ben->usageCount(), 1);
    r->setStatusRaw(QStringLiteral("failed"));
    DatabaseService::shared().save();
    state->retryTranscription(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() != QStringLiteral("failed"); }));
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"}));
    ASSERT_EQ(r->reviewItems().size(), 1);
    EXPECT_EQ(r->reviewItems().first().state, TranscriptReviewItem::State::Pending);
    EXPECT_EQ(r->utterances()[1].text, QStringLiteral("Hallo Anne."));
    // The old speakers went with the old transcript, and so did his use.
    EXPECT_EQ(ben->usageCount(), 0);
}

// A meeting that knows a person only as the speaker she was (a workshop, a
// keynote) still holds her when it is transcribed anew, though the old
// speakers go with the old transcript: no rule rewrites her name.
TEST_F(PipelineTest, ANewTranscriptKeepsTheNamesOfTheOldSpeakers)
{
    auto acme = Customer::create(QStringLiteral("Acme"));
    DatabaseService::shared().modelContext().insert(acme);
    acme->setSpellingCorrections({SpellingCorrection {{QStringLiteral("Anna")}, QStringLiteral("Anne")}});
    RecordingSetUp chosen;
    chosen.customers = {acme.get()};
    const auto r = import(QStringLiteral("Workshop"), false, chosen);
    ASSERT_TRUE(r);
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"})) << r->statusRaw().toStdString();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    ASSERT_EQ(r->utterances()[1].text, QStringLiteral("Hallo Anne.")) << "nobody of that name in the meeting yet";
    auto anna = StoredParticipant::create(QStringLiteral("Anna Kurz"), std::nullopt, std::nullopt, nullptr);
    DatabaseService::shared().modelContext().insert(anna);
    ASSERT_TRUE(r->attendees().isEmpty());
    ASSERT_FALSE(r->speakerMappings().isEmpty());
    r->speakerMappings().last()->setParticipant(anna.get());
    for (SpeakerMapping* m : r->speakerMappings())
        m->setUserLocked(true);
    r->setStatusRaw(QStringLiteral("failed"));
    DatabaseService::shared().save();
    state->retryTranscription(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() != QStringLiteral("failed"); }));
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"}));
    EXPECT_EQ(r->utterances()[1].text, QStringLiteral("Hallo Anna."));
}

// A meeting's transcript is corrected by the rules of its own companies only,
// each rule on what the service heard: no rule corrects what another wrote,
// whether both are one company's or one of each of the meeting's companies.
TEST_F(PipelineTest, SpellingRulesCorrectWhatWasHeardAndNeverWhatAnotherRuleWrote)
{
    const auto [nordwind, suedstern] = nordwindAndSuedstern();
    nordwind->setSpellingCorrections({SpellingCorrection {{QStringLiteral("Morgen")}, QStringLiteral("Tag")},
        SpellingCorrection {{QStringLiteral("Tag")}, QStringLiteral("Abend")}});
    suedstern->setSpellingCorrections({SpellingCorrection {{QStringLiteral("Anna")}, QStringLiteral("Anke")},
        SpellingCorrection {{QStringLiteral("zusammen")}, QStringLiteral("Morgen")}});
    const struct {
        const char* title;
        QList<Customer*> customers;
        const char* first;
        const char* second;
    } cases[] = {
        {"Nur Nordwind", {nordwind.get()}, "Guten Tag zusammen.", "Hallo Anna."},
        {"Beide", {suedstern.get(), nordwind.get()}, "Guten Tag Morgen.", "Hallo Anke."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RecordingSetUp chosen;
        chosen.customers = c.customers;
        ASSERT_NO_FATAL_FAILURE(expectTranscribedAs(c.title, chosen, {QString::fromUtf8(c.first), QString::fromUtf8(c.second)}));
    }
}

// Südstern's rules rewrite "Anna" and "Anna Berg"; Nordwind's Anna Berg, made after
// them, is no person of Südstern. On a meeting of both companies she takes
// part in, no rule rewrites her name, whole or word by word; the other rules
// still apply, and without her the rules rewrite as written.
TEST_F(PipelineTest, NoRuleRewritesTheNameOfAPersonOfTheMeeting)
{
    auto& ctx = DatabaseService::shared().modelContext();
    const auto [nordwind, suedstern] = nordwindAndSuedstern();
    suedstern->setSpellingCorrections({SpellingCorrection {{QStringLiteral("Anna")}, QStringLiteral("Anne")},
        SpellingCorrection {{QStringLiteral("Anna Berg")}, QStringLiteral("Anke Berg")},
        SpellingCorrection {{QStringLiteral("Morgen")}, QStringLiteral("Tag")}});
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nordwind.get());
    ctx.insert(anna);
    // Typed carelessly into a form, she is still Anna Berg.
    auto typed = StoredParticipant::create(QStringLiteral("anna  berg"), std::nullopt, std::nullopt, nordwind.get());
    ctx.insert(typed);
    DatabaseService::shared().save();
    fake.setReply(kResult, FakeBackend::Reply::json(QJsonObject {{"text", "Guten Morgen, Anna Berg. Hallo Anna."},
        {"utterances", QJsonArray {QJsonObject {{"speaker", "A"}, {"text", "Guten Morgen, Anna Berg."}, {"start", 0.5}, {"end", 2.0}},
                           QJsonObject {{"speaker", "B"}, {"text", "Hallo Anna."}, {"start", 2.4}, {"end", 3.1}}}},
        {"duration", 3.1}, {"detected_speakers", QJsonArray {"A", "B"}}, {"language", "de"}, {"cost_cents", 3},
        {"new_balance_cents", 4000}}));
    const struct {
        const char* title;
        StoredParticipant* person;
        const char* first;
        const char* second;
    } cases[] = {
        {"Mit Anna", anna.get(), "Guten Tag, Anna Berg.", "Hallo Anna."},
        {"Mit anna berg", typed.get(), "Guten Tag, Anna Berg.", "Hallo Anna."},
        {"Ohne Anna", nullptr, "Guten Tag, Anke Berg.", "Hallo Anne."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        RecordingSetUp chosen;
        chosen.customers = {suedstern.get(), nordwind.get()};
        if (c.person) {
            chosen.participantIDs = {c.person->id()};
            chosen.participantNames = {c.person->name()};
        }
        ASSERT_NO_FATAL_FAILURE(expectTranscribedAs(c.title, chosen, {QString::fromUtf8(c.first), QString::fromUtf8(c.second)}));
    }
}

// Südstern's rule "Maria Berg -> Marie Berg" is no word of Nordwind's Anna
// Maria Berg and not her whole name, but two of her words: on a meeting she
// takes part in it leaves her name as it stands, whichever way round it is stored.
TEST_F(PipelineTest, NoRuleRewritesWordsInsideTheNameOfAPersonOfTheMeeting)
{
    auto& ctx = DatabaseService::shared().modelContext();
    const auto [nordwind, suedstern] = nordwindAndSuedstern();
    suedstern->setSpellingCorrections({SpellingCorrection {{QStringLiteral("Maria Berg")}, QStringLiteral("Marie Berg")}});
    const QString text = QStringLiteral("Danke, Anna Maria Berg.");
    fake.setReply(kResult, FakeBackend::Reply::json(QJsonObject {{"text", text},
        {"utterances", QJsonArray {QJsonObject {{"speaker", "A"}, {"text", text}, {"start", 0.5}, {"end", 2.0}}}},
        {"duration", 2.0}, {"detected_speakers", QJsonArray {"A"}}, {"language", "de"}, {"cost_cents", 3},
        {"new_balance_cents", 4000}}));
    for (const char* stored : {"Anna Maria Berg", "Berg, Anna Maria"}) {
        SCOPED_TRACE(stored);
        auto anna = StoredParticipant::create(QString::fromUtf8(stored), std::nullopt, std::nullopt, nordwind.get());
        ctx.insert(anna);
        DatabaseService::shared().save();
        RecordingSetUp chosen;
        chosen.customers = {suedstern.get(), nordwind.get()};
        chosen.participantIDs = {anna->id()};
        chosen.participantNames = {anna->name()};
        ASSERT_NO_FATAL_FAILURE(expectTranscribedAs(stored, chosen, {text}));
    }
}

TEST_F(PipelineTest, AnImportRepeatedWithin30SecondsIsNotQueuedTwice)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    RecordingSetUp workshop;
    workshop.isWorkshopMode = true;
    const auto first = import(QStringLiteral("Workshop"), false, workshop);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->isQueuedOrActive(first); }));
    const auto again = import(QStringLiteral("Workshop"));
    EXPECT_EQ(again, first);
    EXPECT_EQ(state->lastError(), QStringLiteral("Diese Aufnahme wartet bereits oder wird transkribiert"));
    EXPECT_TRUE(first->isWorkshopMode()) << "the second stamp must not drop the workshop flags";
    // The file's length was taken before the estimate was made.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->estimatedTranscriptionTotal().has_value(); }));
    EXPECT_NEAR(first->duration(), 2.0, 0.2);
    EXPECT_DOUBLE_EQ(*state->estimatedTranscriptionTotal(), TranscriptionEtaEstimator::estimatedTotalDuration(first->duration()));
    // The upload is a step or two later (the file is looked at first); then no second job follows.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kStart) > 0; }));
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(fake.requestCount(kStart), 1);
    EXPECT_EQ(fake.requests(kStart).first().json().value(QStringLiteral("speakers_expected")).toInt(), 2);
}

// Two roads confirming one recording at once (a form and the Workshop, two
// windows): each looks beside the window whether a meeting holds it, the
// second only once the first has its meeting, so the second is refused and
// its copy goes. Also a file of several Ogg chains, of which each check hands
// over a fresh single-stream copy: no second meeting, no second charge.
TEST_F(PipelineTest, TwoConfirmsOfOneRecordingAtOnceMakeOneMeetingAndOneCharge)
{
    using Confirm = std::function<void(AppState&, const QString& file, const QString& title)>;
    const Confirm transcribed = [](AppState& s, const QString& file, const QString& title) {
        s.startTranscription(file, title, std::nullopt, std::nullopt, false);
    };
    const Confirm kept = [](AppState& s, const QString& file, const QString& title) {
        s.pipeline().storeWithoutTranscription(file, title, std::nullopt, std::nullopt);
    };
    const struct {
        const char* name;
        bool chained;
        Confirm first, second;
    } cases[] = {
        {"one file, transcribed twice", false, transcribed, transcribed},
        {"one file, transcribed and kept without a transcript", false, transcribed, kept},
        {"two copies of a chained file", true, transcribed, transcribed},
    };
    ModelContext& ctx = DatabaseService::shared().modelContext();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
        ++n;
        QStringList files;
        if (c.chained) {
            const QString chained = AudioTestUtil::makeChainedOgg(AudioTestUtil::home(QStringLiteral("Musik/Kette %1.ogg").arg(n)));
            for (int i = 0; i < 2; ++i) {
                // What the import form is offered for the dropped file, and
                // hands on when confirmed.
                const AudioImportCheck::Measurement m = AudioImportCheck::measure(chained);
                ASSERT_FALSE(m.rejection);
                ASSERT_NE(m.file, chained);
                PartialFiles::shared().handOn(m.file);
                files << m.file;
            }
        } else {
            files = QStringList(2, makeAudio(QStringLiteral("import/Doppelt %1.mp3").arg(n)));
        }
        const size_t before = ctx.fetch<Transcription>().size();
        const int starts = fake.requestCount(kStart);
        state->setLastError(std::nullopt);
        const QString title = QStringLiteral("Doppelt %1").arg(n);
        c.first(*state, files[0], title);
        c.second(*state, files[1], title + QStringLiteral(" noch einmal"));
        // Nothing is made before the look beside the window has answered.
        EXPECT_TRUE(state->pipeline().isClaiming());
        EXPECT_EQ(ctx.fetch<Transcription>().size(), before);
        ASSERT_TRUE(claimed());
        const auto made = ctx.fetch<Transcription>([&](const Transcription& t) { return t.title().startsWith(title); });
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made.front()->title(), title);
        EXPECT_EQ(ctx.fetch<Transcription>().size(), before + 1);
        ASSERT_TRUE(state->lastError().has_value());
        EXPECT_TRUE(QFile::exists(files[0]));
        EXPECT_EQ(QFile::exists(files[1]), !c.chained) << "the refused copy stays behind";
        ASSERT_TRUE(runToEnd(made.front()));
        EXPECT_EQ(fake.requestCount(kStart), starts + 1);
    }
}

// A quit decided while a confirmed import waits for that answer makes no
// meeting of it (the look was cut short and says nothing), and the copy
// made for it goes.
TEST_F(PipelineTest, AQuitWhileAConfirmWaitsMakesNoMeetingAndLeavesNoCopy)
{
    const QString chained = AudioTestUtil::makeChainedOgg(AudioTestUtil::home(QStringLiteral("Musik/Beim Beenden.ogg")));
    const AudioImportCheck::Measurement m = AudioImportCheck::measure(chained);
    ASSERT_FALSE(m.rejection);
    ASSERT_NE(m.file, chained);
    PartialFiles::shared().handOn(m.file);
    const ModelContext& ctx = DatabaseService::shared().modelContext();
    state->startTranscription(m.file, QStringLiteral("Beim Beenden"), std::nullopt, std::nullopt, false);
    WorkPool::shared().askToStop();
    ASSERT_TRUE(claimed());
    EXPECT_TRUE(ctx.fetch<Transcription>().empty());
    EXPECT_FALSE(QFile::exists(m.file));
    EXPECT_FALSE(state->lastError().has_value());
    EXPECT_EQ(fake.requestCount(kStart), 0);
}

TEST_F(PipelineTest, ACancelDuringTheUploadCompressionHoldsAndDropsTheCopy)
{
    const auto r = import(QStringLiteral("Gross"), true);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return r->statusRaw() == QLatin1String("converting"); }));
    state->cancelTranscription(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(r->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_EQ(fake.requestCount(kStart), 0);
    EXPECT_TRUE(QDir(Paths::tempDir()).entryList({QStringLiteral("*_compressed.mp3")}, QDir::Files).isEmpty());
    EXPECT_FALSE(state->transcriptionActivity().convertingTranscriptionID().has_value());
}

// The copy compressed for an upload goes once the backend has it (the job
// runs on without it) or the run has ended; a later upload makes its own.
TEST_F(PipelineTest, TheUploadCopyGoesOnceTheBackendHasItOrTheRunEnded)
{
    const auto copies = [] { return QDir(Paths::tempDir()).entryList({QStringLiteral("*_compressed.mp3")}, QDir::Files); };
    struct Case {
        const char* title;
        std::optional<FakeBackend::Reply> start;   // the start's answer; accepted when none
        QStringList statuses;                      // where the meeting ends up
    };
    const Case cases[] = {
        {"Angenommen", std::nullopt, {"transcribing"}},
        {"Abgelehnt", FakeBackend::Reply::error(500, QStringLiteral("boom")), {"failed"}},
    };
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
        fake.clearLog();
        if (c.start)
            fake.enqueueReply(kStart, *c.start);
        const auto r = import(QString::fromUtf8(c.title), true);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kStart) == 1; }));
        ASSERT_TRUE(waitForStatus(r, c.statuses));
        ASSERT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 1);
        EXPECT_TRUE(fake.requests(QStringLiteral("/api/transcribe/upload-url")).first().json().value(QStringLiteral("file_name"))
                        .toString().endsWith(QStringLiteral("_compressed.mp3")));
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return copies().isEmpty(); }, 2000)) << copies().join(' ').toStdString();
        if (!c.start) {
            EXPECT_TRUE(r->cloudJobId().has_value());
            state->cancelTranscription(r);
        }
    }
}

// At start, a name decides nothing: files in the temporary folder by the
// names the program's copies once had stay (only what the journal of partial
// files knows by device and inode goes), and a temporary folder that is a
// link to a user's folder is neither swept nor made private.
TEST_F(PipelineTest, AStartRemovesNothingByItsNameNorThroughALink)
{
    const auto put = [&](const QString& folder, const QString& name, qint64 size) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'a')) == size) << name.toStdString();
        return f.fileName();
    };
    const char* const names[] = {"Weekly_compressed.mp3", "Kickoff.m4a", "Kickoff (2).m4a", "Gespräch_upload.m4a",
        ".Bericht.partial-0123ABCD.docx", "Notiz.txt"};
    const QString tmp = Paths::tempDir();
    for (const char* name : names)
        put(tmp, QString::fromUtf8(name), QString::fromUtf8(name).contains(QLatin1String("Kickoff")) ? 0 : 4096);
    state.reset();
    state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    state->pipeline().startSweep().waitForFinished();
    for (const char* name : names)
        EXPECT_TRUE(QFile::exists(QDir(tmp).filePath(QString::fromUtf8(name)))) << name;

    // The temporary folder replaced by a link to the user's music.
    const QString music = TestEnvironment::home() + QStringLiteral("/Musik");
    QDir().mkpath(music);
    ASSERT_TRUE(QFile::setPermissions(music, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    for (const char* name : names)
        put(music, QString::fromUtf8(name), QString::fromUtf8(name).contains(QLatin1String("Kickoff")) ? 0 : 4096);
    state.reset();
    ASSERT_TRUE(QDir(tmp).removeRecursively());
    ASSERT_TRUE(QFile::link(music, tmp));
    state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    state->pipeline().startSweep().waitForFinished();
    for (const char* name : names)
        EXPECT_TRUE(QFile::exists(QDir(music).filePath(QString::fromUtf8(name)))) << name;
    // Every road that writes there asks for the folder first.
    EXPECT_EQ(Paths::tempDir(), tmp);
    EXPECT_EQ(QFileInfo(music).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::ReadOther | QFile::ExeOther)
        << "the user's folder keeps its mode";
    state.reset();
    QFile::remove(tmp);
}

TEST_F(PipelineTest, RetryAndTranscribeGuardsAndTheSpeakerCount)
{
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const auto r = import(QStringLiteral("Gast"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->isQueuedOrActive(r); }));
    state->retryTranscription(r);
    EXPECT_EQ(state->lastError(), QStringLiteral("Warte bis die aktuelle Transkription abgeschlossen ist"));

    const auto noAudio = Transcription::create(QStringLiteral("Leer"), clock.now(), QStringLiteral("de"));
    DatabaseService::shared().modelContext().insert(noAudio);
    state->retryTranscription(noAudio);
    EXPECT_EQ(state->errorNotice()->text, QStringLiteral("Keine Audio-Datei vorhanden"));
    EXPECT_FALSE(state->errorNotice()->retry);

    // Balance 49: the sheet, nothing queued, the record unchanged.
    state->cancelTranscription(r);
    fake.setBalanceCents(49);
    state->setShowInsufficientBalanceAlert(false);
    state->retryTranscription(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->showInsufficientBalanceAlert(); }));
    EXPECT_EQ(r->statusRaw(), QStringLiteral("failed"));
    EXPECT_FALSE(state->isQueuedOrActive(r));

    // A workshop retry asks for two speakers, an open workshop for none; each
    // starts a job of its own.
    fake.setBalanceCents(5000);
    fake.clearScript(kStatus);
    struct Case {
        bool workshop;
        bool autoDetect;
        bool hasCount;
    };
    for (const Case c : {Case {true, false, true}, Case {true, true, false}}) {
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
        fake.clearLog();
        r->setIsWorkshopMode(c.workshop);
        r->setAutoDetectSpeakers(c.autoDetect);
        r->setStatusRaw(QStringLiteral("failed"));
        state->retryTranscription(r);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kStart) == 1; }));
        const QJsonObject body = fake.requests(kStart).first().json();
        EXPECT_EQ(body.contains(QStringLiteral("speakers_expected")), c.hasCount);
        if (c.hasCount) {
            EXPECT_EQ(body.value(QStringLiteral("speakers_expected")).toInt(), 2);
        }
    }
}

TEST_F(PipelineTest, UniqueSpeakersAreConfirmedAtOnceOthersWaitForTheUser)
{
    auto& ctx = DatabaseService::shared().modelContext();
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
    auto ben = StoredParticipant::create(QStringLiteral("Ben Kurz"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    ctx.insert(ben);
    struct Case {
        const char* name;
        QList<StoredParticipant*> people;
        bool workshop;
        bool confirmed;
    };
    const Case cases[] = {
        {"two different people", {anna.get(), ben.get()}, false, true},
        {"the same person twice", {anna.get(), anna.get()}, false, false},
        {"one label without a person", {anna.get(), nullptr}, false, false},
        {"a workshop", {anna.get(), ben.get()}, true, false},
        {"no mapping at all", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Transcription::create(QString::fromUtf8(c.name), clock.now(), QStringLiteral("de"));
        ctx.insert(t);
        t->setIsWorkshopMode(c.workshop);
        QList<SpeakerMapping*> mappings;
        for (int i = 0; i < c.people.size(); ++i) {
            auto m = SpeakerMapping::create(QString(QChar('A' + i)), i, c.people[i]);
            ctx.insert(m);
            mappings << m.get();
        }
        t->setSpeakerMappings(mappings);
        SpeakerHandOver::finalizeAfterPrefill(*t, *state);
        const bool auto_ = SpeakerConfirmationService::autoConfirmedIDs().contains(TextRules::uuidString(t->id()));
        EXPECT_EQ(auto_, c.confirmed);
        if (!c.confirmed)
            EXPECT_EQ(t->statusRaw(), QStringLiteral("needsSpeakerAssignment"));
        else
            EXPECT_NE(t->statusRaw(), QStringLiteral("needsSpeakerAssignment"));
    }
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("auto-confirm: alle 2 Sprecher eindeutig — automatisch bestätigt")));

    // The use count of a confirmed meeting's people drops with the meeting.
    EXPECT_EQ(ben->usageCount(), 1);
    const auto confirmed = ctx.fetch<Transcription>([](const Transcription& t) { return t.title() == QLatin1String("two different people"); });
    ASSERT_EQ(confirmed.size(), 1u);
    ASSERT_TRUE(state->deleteMeetings(ctx, {confirmed.front()}));
    EXPECT_EQ(ben->usageCount(), 0);
    EXPECT_EQ(anna->usageCount(), 0);
}

// A Workshop's main speaker typed by a name nobody carries becomes a person
// of the meeting's company and the meeting's first attendee, as one picked;
// typed last name first, she is stored in reading order.
TEST_F(PipelineTest, AMainSpeakerTypedAnewIsTheMeetingsFirstAttendee)
{
    auto& ctx = DatabaseService::shared().modelContext();
    auto sued = Customer::create(QStringLiteral("Südstern"));
    ctx.insert(sued);
    ctx.save();
    const std::pair<QString, QString> cases[] = {{QStringLiteral("Neue Person"), QStringLiteral("Neue Person")},
        {QStringLiteral("Roth, Jan"), QStringLiteral("Jan Roth")}};
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed.toStdString());
        RecordingSetUp chosen;
        chosen.customers = {sued.get()};
        chosen.isWorkshopMode = true;
        chosen.mainSpeaker = typed;
        chosen.participantNames = {typed};
        const auto r = import(QStringLiteral("Workshop ") + typed, false, chosen);
        ASSERT_TRUE(r);
        ASSERT_TRUE(runToEnd(r));
        ASSERT_EQ(r->attendees().size(), 1);
        EXPECT_EQ(r->attendees().first()->name(), stored);
        EXPECT_EQ(r->attendees().first()->customer(), sued.get());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    }
}

TEST_F(PipelineTest, KeyTermsAndSpellingRulesForTheJob)
{
    auto& ctx = DatabaseService::shared().modelContext();
    EXPECT_FALSE(state->collectVocabulary({}).has_value());

    auto acme = Customer::create(QStringLiteral("Acme"));
    acme->setCustomVocabulary({QStringLiteral("Acme"), QStringLiteral("Rakete")});
    ctx.insert(acme);
    // Linked afterwards: creating a person for a company also adds the name to its key terms.
    auto plain = StoredParticipant::create(QStringLiteral("Ohne Begriffe"), std::nullopt, std::nullopt, nullptr);
    auto rich = StoredParticipant::create(QStringLiteral("Mit Begriffen"), std::nullopt, std::nullopt, nullptr);
    plain->setCustomer(acme.get());
    rich->setCustomer(acme.get());
    rich->setCustomVocabulary({QStringLiteral("Zünder")});
    auto picked = StoredParticipant::create(QStringLiteral("Gewählt"), std::nullopt, std::nullopt, nullptr);
    picked->setCustomVocabulary({QStringLiteral("Extra")});
    for (const auto& p : {plain, rich, picked})
        ctx.insert(p);

    QStringList terms = *state->collectVocabulary({acme.get()});
    terms.sort();
    EXPECT_EQ(terms, (QStringList {"Acme", "Mit Begriffen", "Rakete", "Zünder"}));

    // Without companies only the people chosen for the recording count, by
    // who they are: another person of the same name does not.
    auto namesake = StoredParticipant::create(QStringLiteral("Gewählt"), std::nullopt, std::nullopt, nullptr);
    namesake->setCustomVocabulary({QStringLiteral("Fremd")});
    ctx.insert(namesake);
    state->setSelectedParticipants({QStringLiteral("Gewählt")});
    EXPECT_FALSE(state->collectVocabulary({}).has_value());
    terms = *AppState::collectVocabulary({}, {picked->id()});
    terms.sort();
    EXPECT_EQ(terms, (QStringList {"Extra", "Gewählt"}));

    // A person's name among the company's key terms follows a rename and
    // goes with the person, unless another person of the company has it.
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, acme.get());
    auto other = StoredParticipant::create(QStringLiteral("Tom Roth"), std::nullopt, std::nullopt, acme.get());
    auto tom = StoredParticipant::create(QStringLiteral("Tom Roth"), std::nullopt, std::nullopt, acme.get());
    for (const auto& p : {anna, other, tom})
        ctx.insert(p);
    anna->rename(QStringLiteral("Anna Roth"));
    EXPECT_EQ(acme->customVocabulary(), (QStringList {"Acme", "Rakete", "Anna Roth", "Tom Roth"}));
    ParticipantDirectoryModel directory(ctx);
    directory.deleteRequest(anna.get()).perform();
    directory.deleteRequest(tom.get()).perform();
    EXPECT_EQ(acme->customVocabulary(), (QStringList {"Acme", "Rakete", "Tom Roth"})) << "the other Tom Roth keeps his";

    // A rule two companies share is sent once.
    EXPECT_FALSE(AppState::mergeSpellingCorrections({acme.get()}).has_value());
}

TEST_F(PipelineTest, ASaveHandsItsPeopleToTheRecordAndTheNextRecordingStartsWithout)
{
    auto picked = StoredParticipant::create(QStringLiteral("Gewählt"), std::nullopt, std::nullopt, nullptr);
    picked->setCustomVocabulary({QStringLiteral("Extra")});
    DatabaseService::shared().modelContext().insert(picked);
    const QDateTime now = Clock::shared().now();
    state->setSelectedMeeting(Meeting(QStringLiteral("m1"), QStringLiteral("Quartals-Review"), now, now.addSecs(3600), {},
        QStringLiteral("Arbeit")));
    state->setSelectedParticipants({QStringLiteral("Gewählt")});
    state->setExtraParticipants(QStringLiteral("Gast"));

    RecordingSetUp chosen;
    chosen.participantNames = {QStringLiteral("Gewählt")};
    chosen.participantIDs = {picked->id()};
    const auto first = save(QStringLiteral("Erstes"), true, chosen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->expectedParticipants(), QStringList {QStringLiteral("Gewählt")});
    EXPECT_TRUE(state->selectedParticipants().isEmpty());
    EXPECT_TRUE(state->extraParticipants().isEmpty());
    EXPECT_FALSE(state->selectedMeeting().has_value());
    // The next stop suggests a title of its own set-up only.
    EXPECT_TRUE(state->generateFilename().endsWith(QStringLiteral(" - Meeting"))) << state->generateFilename().toStdString();
    EXPECT_FALSE(state->generateFilename().contains(QStringLiteral("Gewählt")));

    // The job, run after the reset, still asks for the key terms of the people of its recording.
    ASSERT_TRUE(waitForStatus(first, {"needsSpeakerAssignment", "complete", "analyzing"})) << first->statusRaw().toStdString();
    const QJsonArray terms = fake.requests(kStart).first().json().value(QStringLiteral("keyterms_prompt")).toArray();
    EXPECT_TRUE(terms.contains(QStringLiteral("Extra"))) << QJsonDocument(terms).toJson().toStdString();
    EXPECT_EQ(fake.requests(kStart).first().json().value(QStringLiteral("known_speakers")).toArray(), QJsonArray {"Gewählt"});

    // A new transcription after a rename names the person as they are called now.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    picked->rename(QStringLiteral("Gewählt Neu"));
    EXPECT_EQ(first->expectedParticipants(), QStringList {QStringLiteral("Gewählt Neu")});
    fake.clearLog();
    first->setStatusRaw(QStringLiteral("failed"));
    state->retryTranscription(first);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kStart) == 1; }));
    EXPECT_EQ(fake.requests(kStart).first().json().value(QStringLiteral("known_speakers")).toArray(), QJsonArray {"Gewählt Neu"});
}

TEST_F(PipelineTest, SavingTheWavToTheDesktopWritesAWholeCopyBesideTheFilesThere)
{
    const QString desktop = Paths::desktopDir();
    QDir().mkpath(desktop);
    const QString target = QDir(desktop).filePath(QStringLiteral("Notfall.wav"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    // A source that cannot be copied leaves the existing file alone; one that
    // is no regular file is not even opened (a FIFO once held the copy, and
    // then put an empty file over the old one).
    for (const HostileFile::Kind kind : {HostileFile::Kind::directory, HostileFile::Kind::fifo, HostileFile::Kind::linkToDevZero}) {
        SCOPED_TRACE(HostileFile::name(kind).toStdString());
        const QString broken = QDir(Paths::tempDir()).filePath(QStringLiteral("broken.wav"));
        FifoTrap trap;
        ASSERT_TRUE(kind == HostileFile::Kind::fifo ? trap.make(broken) : HostileFile::put(broken, kind));
        state->setPendingWavURL(broken);
        state->setPendingFilename(QStringLiteral("Notfall"));
        state->setShowReviewSheet(true);
        state->saveWavToDesktop();
        EXPECT_FALSE(trap.fired()) << "the copy waited in the open of a FIFO";
        ASSERT_TRUE(state->lastError().has_value());
        EXPECT_TRUE(state->lastError()->startsWith(QStringLiteral("WAV-Sicherung fehlgeschlagen: "))) << state->lastError()->toStdString();
        EXPECT_EQ(state->errorNotice()->text, *state->lastError());
        EXPECT_TRUE(state->showReviewSheet());
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
        QFile::remove(broken);
        QDir(broken).removeRecursively();
    }

    // The user's file of that name stays: the copy takes the next free name.
    const QString wav = makeAudio(QStringLiteral("temp_recording_x.wav"), 0.5);
    state->setPendingWavURL(wav);
    state->saveWavToDesktop();
    EXPECT_FALSE(state->lastError().has_value());
    const QString copy = QDir(desktop).filePath(QStringLiteral("Notfall (1).wav"));
    EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(wav).size());
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("old"));
    }
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_FALSE(state->showReviewSheet());
    EXPECT_FALSE(state->pendingWavURL().has_value());
    EXPECT_TRUE(state->showSaveSuccess());
    clock.advance(2999);
    EXPECT_TRUE(state->showSaveSuccess());
    clock.advance(1);
    EXPECT_FALSE(state->showSaveSuccess());
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files | QDir::Hidden),
        (QStringList {QStringLiteral("Notfall (1).wav"), QStringLiteral("Notfall.wav")}))
        << "no partial copy left behind";
}

TEST_F(PipelineTest, NoticesFollowTheOpenWindows)
{
    // Main window visible: a banner; two identical texts are two notices.
    state->presentUserError(QStringLiteral("Fehler"), {});
    const QUuid firstId = state->errorNotice()->id;
    state->presentUserError(QStringLiteral("Fehler"), {});
    EXPECT_NE(state->errorNotice()->id, firstId);

    // Only the tray popup: a notification; with the recorder window nothing at all.
    windows.list.clear();
    state->presentInsufficientBalance();
    EXPECT_EQ(notes.posted.last().first, QStringLiteral("Halvora"));
    EXPECT_TRUE(notes.posted.last().second.startsWith(QStringLiteral("Guthaben reicht nicht aus (")));

    // focusOrOpenMainWindow with only the 340-point recorder window asks for half a second.
    windows.list.append({2, QStringLiteral("recorder-window"), QStringLiteral("Neue Aufnahme"), true, QRect(0, 0, 340, 500)});
    state->focusOrOpenMainWindow();
    EXPECT_TRUE(state->shouldOpenMainWindow());
    clock.advance(500);
    EXPECT_FALSE(state->shouldOpenMainWindow());

    state->focusOrOpenVoiceMemosWindow();
    EXPECT_TRUE(state->voiceMemosOpenedByUser());
    EXPECT_EQ(windows.opened, QStringList {QStringLiteral("voice-memos")});

    // An open one is found by its identifier, whatever the interface language titles it.
    windows.list.append({3, QStringLiteral("voice-memos"), QStringLiteral("Voice Memos"), true, QRect(0, 0, 480, 520)});
    state->focusOrOpenVoiceMemosWindow();
    EXPECT_EQ(windows.opened.size(), 1);
    EXPECT_EQ(windows.fronted.last(), quintptr(3));
}

TEST_F(PipelineTest, AFileAboveTheUploadLimitThatIsNoAudioIsRefusedBeforeItsCompressionAndOffersARetry)
{
    // One byte over the limit, sparse and not audio at all: it cannot be
    // measured, so neither its compression nor an upload starts, which the
    // job reports like any other failure.
    const QString big = QDir(Paths::tempDir()).filePath(QStringLiteral("gross.mp3"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("RIFF\xff\xff\xff\xffWAVEfmt \x02\x00\x00\x00\x00\x00", 22));
    ASSERT_TRUE(f.resize(262144001));
    f.close();
    state->startTranscription(big, QStringLiteral("Zu gross"), std::nullopt, std::nullopt, false);
    ASSERT_TRUE(claimed());
    const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
        [](const Transcription& t) { return t.title() == QLatin1String("Zu gross"); });
    ASSERT_EQ(found.size(), 1u);
    const auto r = found.front();
    // ffmpeg reads all 250 MB before it gives up: on a busy machine that takes a while.
    ASSERT_TRUE(waitForStatus(r, {"failed"}, 110000));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return idle(); }));
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("prepareUploadURL: not uploaded, no audio that can be measured: ") + big));
    EXPECT_FALSE(log.contains(QStringLiteral("prepareUploadURL: komprimiere vor Upload")));
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Die Audiodatei lässt sich nicht lesen und wird nicht hochgeladen: gross.mp3"));
    EXPECT_EQ(fake.requestCount(kStart), 0);
    ASSERT_TRUE(state->errorNotice().has_value());
    EXPECT_EQ(state->errorNotice()->text, QStringLiteral("Transkription fehlgeschlagen: ") + r->errorMessage().value_or(QString()));
    EXPECT_TRUE(state->errorNotice()->retry);
    EXPECT_FALSE(state->transcriptionActivity().convertingTranscriptionID().has_value());
    EXPECT_FALSE(state->transcriptionActivity().convertProgress().has_value());
}

TEST_F(PipelineTest, CancellingTheRunningConversionKeepsTheWavForARetry)
{
    const auto r = save(QStringLiteral("Abbruch"), false);
    ASSERT_EQ(conversions().runningID(), r->id()) << "the drain starts the conversion at once";
    const QString wav = state->pendingConversions().value(r->id()).wavURL;
    const int monitorStarts = recorder->monitorStarts;
    state->cancelTranscription(r);
    EXPECT_EQ(r->statusRaw(), QStringLiteral("failed"));
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Manuell abgebrochen"));
    EXPECT_FALSE(state->transcriptionActivity().convertingTranscriptionID().has_value());
    ASSERT_TRUE(conversionsDrained());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("runSaveConversion: lokale Konvertierung abgebrochen")));
    EXPECT_EQ(r->statusRaw(), QStringLiteral("failed")) << "the ended conversion leaves the canceller's status";
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_TRUE(state->pendingConversions().contains(r->id()));
    EXPECT_GT(recorder->monitorStarts, monitorStarts);

    state->retryConversion(r);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !conversions().isDraining(); }, 60000)) << "a real conversion";
    EXPECT_EQ(r->statusRaw(), QStringLiteral("complete"));
    EXPECT_FALSE(QFile::exists(wav));
}

// ffmpeg ends with status 0 on a full recordings disk, its MP3 cut short: the
// recording is kept, the reason named, and nothing is uploaded or charged.
TEST_F(PipelineTest, AFullRecordingsDiskKeepsTheWavNamesTheDiskAndUploadsNothing)
{
    if (!FullDisk::runsHere())
        return;
    FullDisk disk;
    UserDefaults::standard().setString(QStringLiteral("recording.defaultFolderPath"), disk.folder());
    disk.setFreeBytes(8192);
    const auto r = save(QStringLiteral("Voll"), true);
    ASSERT_TRUE(r);
    const QString wav = state->pendingConversions().value(r->id()).wavURL;
    const QString mp3 = r->audioURL()->toLocalFile();
    EXPECT_EQ(QFileInfo(mp3).absolutePath(), disk.folder());
    ASSERT_TRUE(waitForStatus(r, {"failed"}, 60000)) << r->statusRaw().toStdString();
    EXPECT_EQ(r->errorMessage(), QStringLiteral("Fehler beim Speichern: Auf dem Datenträger ist kein Platz mehr frei."));
    EXPECT_TRUE(QFile::exists(wav));
    EXPECT_FALSE(QFile::exists(mp3));
    EXPECT_TRUE(state->pendingConversions().contains(r->id()));
    EXPECT_FALSE(TestEnvironment::readLog().contains(QStringLiteral("MP3-Konvertierung erfolgreich")));
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("runSaveConversion: Save fehlgeschlagen fuer 'Voll'")));
    clock.advance(60000);
    TestEnvironment::waitUntil([] { return false; }, 300);
    for (const FakeBackend::Request& q : fake.requests())
        EXPECT_FALSE(q.path.startsWith(QLatin1String("/api/transcribe")) || q.path.startsWith(QLatin1String("/storage/")))
            << q.path.toStdString();

    // With room again, a retry converts the kept recording and goes on.
    disk.clear();
    state->retryConversion(r);
    ASSERT_TRUE(waitForStatus(r, {"needsSpeakerAssignment", "complete", "analyzing"}, 60000)) << r->statusRaw().toStdString();
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_GT(QFileInfo(mp3).size(), 8192);
}
