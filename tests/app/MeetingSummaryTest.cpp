// The summary job and the profile review against the fake backend over real
// HTTP, on the real store.
#include "app/AppState.h"
#include "app/ReviewSheetContext.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/NotificationService.h"
#include "platform/UserDefaults.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {
const QString kAnalyze = QStringLiteral("/api/analyze");
const QString kReview = QStringLiteral("/api/review");

// The model's answer travels as a string: `result` holds compact JSON inside the outer JSON reply,
// so the service has to parse it a second time. `reviewItems` stays outside that string as a real
// array. The fixed balance of 4321 is what the first test expects to find in CloudAuthService
// after the job.
FakeBackend::Reply answer(const QJsonObject& model, const QJsonArray& reviewItems = {})
{
    return FakeBackend::Reply::json({{"result", QString::fromUtf8(QJsonDocument(model).toJson(QJsonDocument::Compact))},
        {"review_items", reviewItems}, {"cost_cents", 3}, {"new_balance_cents", 4321}});
}

// Each test gets its own backend, notification collector and AppState, and starts signed in. `ctx`
// is only a reference to the context of the shared DatabaseService, so the fixture does not own
// the store the meetings go into.
class MeetingSummaryTest : public ::testing::Test {
protected:
    FakeBackend fake;
    CollectingNotifications notes;
    std::unique_ptr<AppState> state;
    ModelContext& ctx = DatabaseService::shared().modelContext();

    void SetUp() override
    {
        // Has to come before the login below, which is meant to reach the fake and not a real
        // backend.
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        // The service is handed the address of a fixture member, so TearDown has to take it back
        // before `notes` is destroyed.
        NotificationService::setShared(&notes);
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        bool done = false;
        CloudAuthService::shared().login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr,
            [&](CloudResult<void> r) {
                EXPECT_TRUE(r.ok());
                done = true;
            });
        // The login answers through a callback that writes to the local `done`; waiting here keeps
        // that variable alive until the answer is in, and lets the tests rely on a signed-in
        // account.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        // Drops the sign-in traffic, so that a test sees only requests made after setup.
        fake.clearLog();
    }
    void TearDown() override
    {
        // The state goes first, while the notification collector and the backend still exist; only
        // then is the shared pointer cleared.
        state.reset();
        NotificationService::setShared(nullptr);
    }

    // Stores a meeting that is ready for its summary: titled "Kickoff", in German and already
    // `analyzing`. It is inserted and saved before it is returned because the job is given only
    // the id and the context, not the object.
    std::shared_ptr<Transcription> meeting(const QString& text)
    {
        auto t = Transcription::create(QStringLiteral("Kickoff"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setTranscriptText(text);
        t->setStatus(TranscriptionStatus::analyzing);
        ctx.insert(t);
        ctx.save();
        return t;
    }

    // Runs the job to its end; the error text when it reported one.
    std::optional<QString> run(const std::shared_ptr<Transcription>& t)
    {
        // Both locals are written by the callback, so the function must not return before it has
        // run. A job that ends without an error leaves `error` empty, which is how callers tell
        // success from failure.
        bool finished = false;
        std::optional<QString> error;
        MeetingSummaryService::performAutoSummary(t->id(), ctx, state.get(), [&](Result<void, QString> r) {
            finished = true;
            if (!r)
                error = r.error();
        });
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return finished; }));
        return error;
    }

    // Matches the path exactly and keeps the order of the log, so index 0 is the earliest request
    // to that path.
    QList<FakeBackend::Request> requestsTo(const QString& path) const
    {
        QList<FakeBackend::Request> out;
        for (const FakeBackend::Request& r : fake.requests())
            if (r.path == path)
                out << r;
        return out;
    }
};
}

TEST_F(MeetingSummaryTest, ASummaryIsStoredWithItsContextAndTheMeetingCompletes)
{
    // Keeps the profile review out of this test; the log line and the empty list of review
    // requests at the end depend on it.
    UserDefaults::standard().setBool(SettingsKeys::postMeetingReviewSheetEnabled, false);
    auto acme = Customer::create(QStringLiteral("Acme"));
    auto beta = Customer::create(QStringLiteral("Beta"));
    ctx.insert(acme);
    ctx.insert(beta);
    // 32 people at Acme are two more than the request may carry: the check below expects exactly
    // 30.
    for (int i = 0; i < 32; ++i)
        ctx.insert(StoredParticipant::create(QStringLiteral("Person %1").arg(i), std::nullopt, std::nullopt, acme.get()));
    ctx.insert(StoredParticipant::create(QStringLiteral("Fremd Person"), std::nullopt, std::nullopt, nullptr));
    QString text;
    // 12001 characters, one more than still goes whole. The first 9600 are "a" and the other 2401
    // are "z", so the expected text shows where the cut falls: 9600 from the start, the marker,
    // then the last 2400. Exactly one "z" is lost.
    for (int i = 0; i < 12001; ++i)
        text += i < 9600 ? QLatin1Char('a') : QLatin1Char('z');
    auto t = meeting(text);
    t->setCustomers({acme.get(), beta.get()});
    ctx.save();

    // Two review items arrive and one must survive. The second lacks `observed` and its quote is a
    // bare "x"; the log line checked below gives both counts, 2 received and 1 kept.
    fake.setReply(kAnalyze, answer({{"summary", "Kurz"}, {"hashtags", QJsonArray {"#a", "#b"}}, {"keywords", QJsonArray {"k"}}},
        QJsonArray {QJsonObject {{"quote", "Hans Maier sagte"}, {"suspected_name", "Hans Meier"}, {"confidence", 0.9}, {"observed", "Maier"}},
            QJsonObject {{"quote", "x"}, {"suspected_name", "Y"}, {"confidence", 0.9}}}));
    EXPECT_FALSE(run(t).has_value());

    const auto sent = requestsTo(kAnalyze);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent[0].json();
    EXPECT_EQ(body.value(QStringLiteral("transcript")).toString(),
        QStringLiteral("Meeting-Titel: Kickoff\nUnternehmen: Acme / Beta\n\n---\n\nTranskript:\n") + QString(9600, QLatin1Char('a'))
            + QStringLiteral("\n\n[...]\n\n") + QString(2400, QLatin1Char('z')));
    const QJsonObject entity = body.value(QStringLiteral("entity_context")).toObject();
    EXPECT_EQ(entity.value(QStringLiteral("company_name")).toString(), QStringLiteral("Acme / Beta"));
    EXPECT_EQ(entity.value(QStringLiteral("people")).toArray().size(), 30);
    // The key must be absent altogether, not present with an empty value.
    EXPECT_FALSE(body.contains(QStringLiteral("custom_prompt")));

    EXPECT_EQ(t->statusRaw(), QStringLiteral("complete"));
    EXPECT_EQ(t->summary(), QStringLiteral("Kurz"));
    EXPECT_EQ(t->keyTopics(), (QStringList {QStringLiteral("#a"), QStringLiteral("#b")}));
    EXPECT_EQ(t->reviewItems().size(), 1);
    EXPECT_FALSE(t->isSummaryInProgress());
    EXPECT_EQ(CloudAuthService::shared().balanceCents(), 4321);
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("review_items: 2 empfangen, 1 nach Filter/Dedup")));
    EXPECT_TRUE(log.contains(QStringLiteral("Review-Sheet übersprungen (disabled)")));
    EXPECT_TRUE(requestsTo(kReview).isEmpty());

    // A 12 000-character transcript goes whole, without any header when nothing else is known.
    auto whole = meeting(QString(12000, QLatin1Char('w')));
    // With no title and no customers there is nothing to put in the header, so the transcript has
    // to arrive without the "Transkript:" line and separator too.
    whole->setTitle(QString());
    fake.clearLog();
    run(whole);
    // `value(0)` yields a default request if none was sent, so a missing request fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(requestsTo(kAnalyze).value(0).json().value(QStringLiteral("transcript")).toString(), QString(12000, QLatin1Char('w')));
}

TEST_F(MeetingSummaryTest, AnExpiredTokenIsRefreshedOnceAndAFailedRefreshStillCompletes)
{
    auto t = meeting(QStringLiteral("Hallo"));
    // The queued reply is used up by the first call and the standing one below answers the next:
    // 401 first, then the summary.
    fake.enqueueReply(kAnalyze, FakeBackend::Reply::error(401, QStringLiteral("Unauthorized")));
    fake.setReply(kAnalyze, answer({{"summary", "Nach Refresh"}}));
    EXPECT_FALSE(run(t).has_value());
    EXPECT_EQ(t->summary(), QStringLiteral("Nach Refresh"));
    const auto calls = requestsTo(kAnalyze);
    ASSERT_EQ(calls.size(), 2);
    // Differing headers show that the second attempt carried the refreshed token and did not just
    // repeat the old one.
    EXPECT_NE(calls[0].header("authorization"), calls[1].header("authorization"));

    auto second = meeting(QStringLiteral("Wieder"));
    // Now every analysis call gets 401 and the refresh is refused as well, so no retry can
    // succeed.
    fake.setReply(kAnalyze, FakeBackend::Reply::error(401, QStringLiteral("Unauthorized")));
    fake.setReply(QStringLiteral("/api/auth/refresh"), FakeBackend::Reply::error(401, QStringLiteral("nope")));
    const auto error = run(second);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, CloudAPIError::unauthorized().description());
    // A failed summary must not leave the meeting stuck in `analyzing`: it completes without a
    // summary, while the error still reaches the caller and the user ends up signed out.
    EXPECT_EQ(second->statusRaw(), QStringLiteral("complete"));
    EXPECT_FALSE(second->summary().has_value());
    EXPECT_FALSE(CloudAuthService::shared().isLoggedIn());
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("Auto-Summary fehlgeschlagen: %1 — Transkription wird trotzdem als fertig markiert").arg(*error)));
}

TEST_F(MeetingSummaryTest, ASecondStartWhileTheFirstWaitsSendsOneRequest)
{
    auto t = meeting(QStringLiteral("Hallo"));
    int finished = 0;
    // Nothing waits between the two calls, so the second finds the first job still registered
    // under the same meeting id.
    for (int i = 0; i < 2; ++i)
        MeetingSummaryService::performAutoSummary(t->id(), ctx, state.get(), [&](Result<void, QString>) { ++finished; });
    EXPECT_TRUE(MeetingSummaryService::laufendeJobs().contains(t->id()));
    // Both callers are told about the end although only one job ran; a caller that joins must not
    // be left waiting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished == 2; }));
    EXPECT_EQ(requestsTo(kAnalyze).size(), 1);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Auto-Summary Session-Dedup: Job laeuft bereits fuer Kickoff")));
    EXPECT_TRUE(MeetingSummaryService::laufendeJobs().isEmpty());
}

TEST_F(MeetingSummaryTest, UnparsableAnswersFailAndKeepTheEarlierAnalysis)
{
    // `summary` also says whether parsing should succeed: `std::nullopt` expects an error, while
    // an empty QString expects a valid result that has no summary.
    struct Case {
        const char* what;
        QString result;
        std::optional<QString> summary;
        QStringList topics;
    };
    // A lower-case fence is stripped but an upper-case one is not. `keyTopics` steps in when
    // `hashtags` is missing or is not a list: with `"hashtags":"x"` the topics come out as "b". An
    // object without a summary is accepted, a top-level list is not.
    const Case cases[] = {
        {"fenced json", QStringLiteral("```json\n{\"summary\":\"S\",\"keyTopics\":[\"a\"]}\n```"), QStringLiteral("S"), {QStringLiteral("a")}},
        {"hashtags not a list", QStringLiteral("{\"summary\":\"S\",\"hashtags\":\"x\",\"keyTopics\":[\"b\"]}"), QStringLiteral("S"), {QStringLiteral("b")}},
        {"no summary", QStringLiteral("{\"keywords\":[\"k\"]}"), QString(), {}},
        {"a list", QStringLiteral("[1,2]"), std::nullopt, {}},
        {"upper-case fence", QStringLiteral("```JSON\n{\"summary\":\"S\"}\n```"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = MeetingSummaryService::parseResult(c.result);
        EXPECT_EQ(bool(parsed), c.summary.has_value()) << c.what;
        if (parsed) {
            EXPECT_EQ(parsed.value().summary, *c.summary) << c.what;
            EXPECT_EQ(parsed.value().keyTopics, c.topics) << c.what;
        } else {
            EXPECT_EQ(parsed.error(), QStringLiteral("JSON-Parsing fehlgeschlagen")) << c.what;
        }
    }

    auto t = meeting(QStringLiteral("Hallo"));
    // Stands for an earlier analysis, which the failed run below must leave untouched.
    t->setKeywords(QStringList {QStringLiteral("alt")});
    // Built by hand because `answer()` always produces valid JSON in `result`.
    fake.setReply(kAnalyze, FakeBackend::Reply::json({{"result", "kein json"}, {"new_balance_cents", 99}}));
    EXPECT_EQ(run(t), QStringLiteral("JSON-Parsing fehlgeschlagen"));
    EXPECT_EQ(t->keywords(), QStringList {QStringLiteral("alt")});
    EXPECT_EQ(t->statusRaw(), QStringLiteral("complete"));
    EXPECT_EQ(CloudAuthService::shared().balanceCents(), 99); // charged all the same
}

TEST_F(MeetingSummaryTest, TheProfileReviewRunsOnlyWhenSwitchedOnAndOnlyForAttendees)
{
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
    anna->setProfileMarkdown(QStringLiteral("# Anna\n## Rolle & Kontext\nCTO"));
    ctx.insert(anna);
    auto t = meeting(QStringLiteral("Transkript"));
    t->setAttendees({anna.get()});
    ctx.save();
    // A new user has no key stored: on, as the settings screen shows it.
    UserDefaults::standard().remove(SettingsKeys::postMeetingReviewSheetEnabled);
    fake.setReply(kAnalyze, answer({{"summary", "S"}}));
    // The second diff names a random id that belongs to no attendee. It must be dropped, which is
    // why the context below holds one entry and not two.
    fake.setReply(kReview, FakeBackend::Reply::json({{"profile_diffs", QJsonArray {
        QJsonObject {{"participant_id", anna->id().toString(QUuid::WithoutBraces)}, {"diff_lines", QJsonArray {QJsonObject {{"kind", "add"}, {"content", "- mag Tee"}}}}},
        QJsonObject {{"participant_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"diff_lines", QJsonArray {QJsonObject {{"kind", "add"}, {"content", "x"}}}}},
    }}}));
    run(t);

    const auto reviews = requestsTo(kReview);
    ASSERT_EQ(reviews.size(), 1);
    const QJsonObject attendee = reviews[0].json().value(QStringLiteral("attendees")).toArray().first().toObject();
    EXPECT_EQ(attendee.value(QStringLiteral("participant_id")).toString(), TextRules::uuidString(anna->id()));
    ASSERT_TRUE(state->reviewSheetContext());
    EXPECT_EQ(state->reviewSheetContext()->diffsByParticipant.size(), 1);
    EXPECT_EQ(state->reviewSheetContext()->meetingTitle, QStringLiteral("Kickoff"));
    // This record is what stops the second run below from asking for another review.
    EXPECT_TRUE(state->recentlyReviewedTranscriptionIDs().contains(t->id()));
    EXPECT_FALSE(t->isSummaryInProgress());

    // One review per meeting and run of the application.
    t->setSummary(std::nullopt);
    fake.clearLog();
    run(t);
    EXPECT_TRUE(requestsTo(kReview).isEmpty());
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        QStringLiteral("Review bereits durchlaufen für %1 — skip").arg(TextRules::uuidString(t->id()))));

    // Switched off: no review for another meeting.
    UserDefaults::standard().setBool(SettingsKeys::postMeetingReviewSheetEnabled, false);
    // A new meeting is needed here: the first one is already marked as reviewed and would be
    // skipped for that reason, whatever the setting says.
    auto other = meeting(QStringLiteral("Zweites"));
    other->setAttendees({anna.get()});
    fake.clearLog();
    run(other);
    EXPECT_TRUE(requestsTo(kReview).isEmpty());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("Review-Sheet übersprungen (disabled)")));
}

TEST_F(MeetingSummaryTest, SpeakersConfirmedWhileTheProfileReviewRunsStillCompleteTheMeeting)
{
    // Opening the speaker window starts the summary; the user confirms the
    // speakers while its profile review is still with the backend. The
    // confirmation hands the meeting to the summary that already runs.
    auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    auto t = meeting(QStringLiteral("Transkript"));
    // Replaces the `analyzing` that `meeting()` sets, so the job starts while the speakers are
    // still unconfirmed.
    t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    t->setAttendees({anna.get()});
    ctx.save();
    UserDefaults::standard().setBool(SettingsKeys::postMeetingReviewSheetEnabled, true);
    fake.setReply(kAnalyze, answer({{"summary", "S"}}));
    // Set by the backend's handler while the test polls it, hence atomic. `release` is guarded by
    // the mutex instead, because the condition variable waits on it.
    std::atomic<bool> reviewing = false;
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    fake.setHandler(kReview, [&](const FakeBackend::Request&) {
        reviewing = true;
        std::unique_lock lock(mutex);
        // Holds the review reply open until the test lets go. The predicate covers a release that
        // comes before the wait starts, and the ten-second limit keeps a failed assertion from
        // blocking the backend for good.
        released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
        return FakeBackend::Reply::json({{"profile_diffs", QJsonArray {}}});
    });

    int finished = 0;
    MeetingSummaryService::performAutoSummary(t->id(), ctx, state.get(), [&](Result<void, QString>) { ++finished; });
    // Once the review request has arrived, the analysis is finished and its summary stored, but
    // the job as a whole is still running. That is the gap this test needs.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return reviewing.load(); }));
    EXPECT_EQ(t->summary(), QStringLiteral("S"));
    EXPECT_EQ(t->statusRaw(), QStringLiteral("needsSpeakerAssignment")) << "the speakers still wait for the user";

    // Plays the user's confirmation: the status changes under the running job, then a second start
    // is made as the confirmation would.
    t->setStatus(TranscriptionStatus::analyzing);
    ctx.save();
    MeetingSummaryService::performAutoSummary(t->id(), ctx, state.get(), [&](Result<void, QString>) { ++finished; });
    {
        // The flag changes under the lock so that the handler cannot check it, miss the
        // notification and then go to sleep.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished == 2; }));
    // The running job has to go by the status as it is at its end. Had it kept the one from its
    // start, the meeting would still be waiting for its speakers.
    EXPECT_EQ(t->statusRaw(), QStringLiteral("complete"));
    EXPECT_FALSE(t->isSummaryInProgress());
    // The second start joined the first job, so the transcript was analysed only once.
    EXPECT_EQ(requestsTo(kAnalyze).size(), 1);
}
