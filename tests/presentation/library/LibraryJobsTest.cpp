// The library's deletion and re-analysis against the real pipeline and the
// fake backend over real HTTP.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "app/pipeline/TranscriptionQueue.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/NotificationService.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {
const QString kStatus = QStringLiteral("/api/transcribe/status");
const QString kAnalyze = QStringLiteral("/api/analyze");

// Members are destroyed in reverse order, so the clock, the fake backend and the notification sink
// outlive the state and the window that work with them.
class LibraryJobsTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    CollectingNotifications notes;
    std::unique_ptr<AppState> state;
    std::unique_ptr<MainWindowViewModel> window;
    ModelContext& ctx = DatabaseService::shared().modelContext();

    void SetUp() override
    {
        // The fake's address is exported before the application state is built and before the
        // login, which goes to the account registered on the next line.
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        NotificationService::setShared(&notes);
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        window = std::make_unique<MainWindowViewModel>(*state);
        // The login answers through a callback, so SetUp waits for the flag; the tests then start
        // with a logged-in account.
        bool done = false;
        CloudAuthService::shared().login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr, [&](CloudResult<void> r) {
            EXPECT_TRUE(r.ok());
            done = true;
        });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        // Drops the login's own requests from the log, so that the counts in a test cover what the
        // test itself caused.
        fake.clearLog();
    }
    void TearDown() override
    {
        // The window was built on a reference to the state and has to go first. The notification
        // sink is a member of the fixture, so the shared pointer to it is cleared once nothing
        // here is left to notify.
        window.reset();
        state.reset();
        NotificationService::setShared(nullptr);
    }
};

QString makeAudio(const QString& name)
{
    // The user's own recording: a deletion keeps it (a copy in the
    // program's temporary folder would go with its meeting).
    const QString folder = TestEnvironment::home() + QStringLiteral("/Aufnahmen");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QProcess p;
    // Generates two seconds of a 440 Hz mono tone. "-y" overwrites a file left by an earlier run,
    // and "-nostdin" keeps ffmpeg from reading the test's input.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-ac"), QStringLiteral("1"), path});
    p.waitForFinished(30000);
    return path;
}
}

TEST_F(LibraryJobsTest, DeletingAMeetingStopsItsRunningJob)
{
    // A status that stays at "processing" keeps the job polling, so the deletion below meets a job
    // that is still running.
    fake.setReply(kStatus, FakeBackend::Reply::json({{"status", "processing"}}));
    const QString audio = makeAudio(QStringLiteral("lauf.mp3"));
    state->startTranscription(audio, QStringLiteral("Lauf"), std::nullopt, std::nullopt, false);
    // Waits for a first poll as well as for the current meeting; with the meeting alone, the
    // deletion could come before the cloud job is under way.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->currentTranscription() && fake.requestCount(kStatus) > 0; }));
    // Taken before the deletion, because afterwards the state has no current transcription to ask.
    const auto t = state->currentTranscription();

    LibraryViewModel vm(ctx, *state, *window);
    vm.performDelete({t->id()});
    EXPECT_TRUE(t->isDeleted());
    EXPECT_EQ(state->currentTranscription(), nullptr);
    EXPECT_TRUE(QFile::exists(audio));
    // The queue stops draining once the cancelled job has handed back, which
    // it does only after its cloud poll has ended (an answer in flight is
    // aborted first): from then on nothing of it waits on the clock.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state->pipeline().transcriptions().isDraining(); }));
    // The count is taken after the queue has drained. A poll timer that survived the cancellation
    // would fire within the minute the clock then jumps, and would raise it.
    const int polls = fake.requestCount(kStatus);
    clock.advance(60000);
    EXPECT_EQ(fake.requestCount(kStatus), polls);
}

TEST_F(LibraryJobsTest, AFailedReanalysisKeepsTheEarlierAnalysis)
{
    // A finished meeting with a summary, topics and keywords: all three must come through the
    // failed attempt unchanged.
    auto t = Transcription::create(QStringLiteral("Kickoff"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    t->setTranscriptText(QStringLiteral("Anna: Wir starten das Projekt."));
    t->setStatus(TranscriptionStatus::complete);
    t->setSummary(QStringLiteral("Alte Zusammenfassung"));
    t->setKeyTopics(QStringList{QStringLiteral("Projekt")});
    t->setKeywords(QStringList{QStringLiteral("Start")});
    ctx.insert(t);
    ctx.save();
    fake.setReply(kAnalyze, FakeBackend::Reply::error(503, QStringLiteral("overloaded")));

    LibraryViewModel vm(ctx, *state, *window);
    vm.triggerSummary(t->id());
    // Checked without running the event loop: the status changes inside triggerSummary() itself,
    // so the wait below can take leaving "analyzing" as the end of the attempt.
    EXPECT_EQ(t->status(), TranscriptionStatus::analyzing);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kAnalyze) > 0 && t->status() != TranscriptionStatus::analyzing; }));
    // The summary is waited for separately, since the status alone does not tell that the earlier
    // text is in place.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->summary().has_value(); }));
    EXPECT_EQ(t->summary(), QStringLiteral("Alte Zusammenfassung"));
    EXPECT_EQ(t->keyTopics(), QStringList{QStringLiteral("Projekt")});
    EXPECT_EQ(t->keywords(), QStringList{QStringLiteral("Start")});
}
