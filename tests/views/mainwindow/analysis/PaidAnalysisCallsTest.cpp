// Each paid call of the analysis is asked for once: a prompt or a summary
// that runs for a meeting is not started again beside it, and a summary
// answer that held nothing is not paid for again on its own. The real
// analysis tab and detail screen, the fake backend on 127.0.0.1 counting
// the analyze calls, its answer held where said.
#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/cloud/CloudAPIService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/FakeBackend.h"
#include "support/HeldAnswer.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "views/mainwindow/analysis/AIAnalysisView.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {
const QString kAnalyze = QStringLiteral("/api/analyze");
const QString kReview = QStringLiteral("/api/review");

QString u(const char* s) { return QString::fromUtf8(s); }
ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

FakeBackend::Reply analysis(const QString& result)
{
    return FakeBackend::Reply::json({{"result", result}, {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}});
}

QString summaryJson(const char* summary)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject {{"summary", u(summary)}, {"hashtags", QJsonArray {}}}).toJson(QJsonDocument::Compact));
}

class PaidAnalysisCallsTest : public ::testing::Test {
protected:
    FakeBackend fake;
    std::unique_ptr<AppState> appState;

    void SetUp() override
    {
        fake.exportAsBackendURL();
        fake.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
        fake.setBalanceCents(5000);
        ASSERT_TRUE(TestEnvironment::signIn());
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        fake.clearLog();
    }
    void TearDown() override { appState.reset(); }

    std::shared_ptr<Transcription> transcribed(const QString& title, TranscriptionStatus status = TranscriptionStatus::complete)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2026, 3, 2), QTime(9, 30)), u("de"));
        ctx().insert(t);
        t->setUtterances({Utterance(u("A"), u("Wir planen das dritte Quartal."), 0, 3),
            Utterance(u("B"), u("Das Budget steht noch nicht."), 3, 6)});
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setStatus(status);
        EXPECT_TRUE(DatabaseService::shared().save());
        return t;
    }

    // Opens "Sprecher zuordnen" from the detail screen as a hand does.
    static void openSpeakerWindow(TranscriptionDetailView& view)
    {
        auto* assign = view.findChild<QAbstractButton*>(u("assignSpeakersButton"));
        ASSERT_TRUE(assign && assign->isVisible());
        QTest::mouseClick(assign, Qt::LeftButton);
        QApplication::processEvents();
    }

    static QString lostNote(AIAnalysisView& tab)
    {
        QApplication::processEvents();
        auto* note = tab.findChild<QLabel*>(u("lostCallsNote"));
        return note && note->isVisible() ? note->text() : QString();
    }

    // Clicks a chip of the start hint as a hand does, and lets the queued start run.
    static void clickChip(AIAnalysisView& view, const char* name)
    {
        auto* chip = view.findChild<QAbstractButton*>(u(name));
        ASSERT_TRUE(chip) << name;
        QTest::mouseClick(chip, Qt::LeftButton);
        QApplication::processEvents();
    }
};
}

// A prompt chip pressed twice while its call runs, once in the tab and once
// in the tab opened again, and the entry itself asked again: one paid call,
// one result. The chips wait while it runs.
TEST_F(PaidAnalysisCallsTest, APromptThatRunsForTheMeetingIsNotStartedAgain)
{
    auto risks = CustomPrompt::create(u("Risiken"), u("Welche Risiken nennt das Gespräch?"), false);
    ctx().insert(risks);
    const auto t = transcribed(u("Quartalsplanung"));
    HeldAnswer answer(fake, kAnalyze, analysis(u("1. Budget offen")));
    {
        AIAnalysisView view(t, *appState);
        ASSERT_TRUE(UiTest::showActive(view, {640, 520}));
        clickChip(view, "suggestPromptChip");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.asked() == 1; }));
        auto* chip = view.findChild<QAbstractButton*>(u("suggestPromptChip"));
        ASSERT_TRUE(chip);
        EXPECT_FALSE(chip->isEnabled()) << "the chip pays again while its prompt runs";
        EXPECT_EQ(chip->toolTip(), u("Diese Analyse läuft gerade."));
        QTest::mouseClick(chip, Qt::LeftButton);
        // The entry's own code, whatever its widget shows.
        view.findChild<AIAnalysisViewModel*>()->runPrompt(risks.get());
        ScreenShots::render(u("analysis-prompt-running"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 420));
    }
    {
        AIAnalysisView again(t, *appState);
        ASSERT_TRUE(UiTest::showActive(again, {640, 520}));
        auto* chip = again.findChild<QAbstractButton*>(u("suggestPromptChip"));
        ASSERT_TRUE(chip);
        EXPECT_FALSE(chip->isEnabled()) << "the tab opened again forgot the call that runs";
        again.findChild<AIAnalysisViewModel*>()->runPrompt(risks.get());
        TestEnvironment::waitUntil([] { return false; }, 300);
        EXPECT_EQ(answer.asked(), 1);

        answer.release();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !again.findChild<AIAnalysisViewModel*>()->promptRuns(risks.get()); }));
    }
    EXPECT_EQ(fake.requestCount(kAnalyze), 1);
    const auto results = ctx().fetch<PromptResult>([&](const PromptResult& r) { return r.transcription() == t.get(); });
    EXPECT_EQ(results.size(), 1u);
}

// The summary asked for while one runs for the meeting (the tab's entry
// twice, the library's menu): refused in each entry's code, one paid call.
TEST_F(PaidAnalysisCallsTest, ASummaryThatRunsIsNotStartedAgain)
{
    const auto t = transcribed(u("Quartalsplanung"));
    HeldAnswer answer(fake, kAnalyze, analysis(summaryJson("Das Team plant das dritte Quartal.")));
    AIAnalysisView view(t, *appState);
    ASSERT_TRUE(UiTest::showActive(view, {640, 520}));
    auto* model = view.findChild<AIAnalysisViewModel*>();
    model->generateSummary();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.asked() == 1; }));
    EXPECT_TRUE(model->summaryRefusal().has_value());
    model->generateSummary();
    {
        AIAnalysisView again(t, *appState);
        again.findChild<AIAnalysisViewModel*>()->generateSummary();
    }
    TestEnvironment::waitUntil([] { return false; }, 300);
    answer.release();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->summary().has_value() && !model->isGenerating(); }));
    EXPECT_EQ(fake.requestCount(kAnalyze), 1);
    EXPECT_EQ(t->summary(), u("Das Team plant das dritte Quartal."));
}

// A summary answer that holds nothing (an empty summary, an answer that
// cannot be read, a success whose body is cut half-way or is a proxy's
// page) is paid once: the next openings of "Sprecher zuordnen" do not ask
// again. The user may, by hand, from the analysis tab, which says that it
// is charged again.
TEST_F(PaidAnalysisCallsTest, AnEmptySummaryIsNotPaidForAgainAtEachOpening)
{
    struct Case {
        const char* what;
        FakeBackend::Reply reply;
    };
    const QByteArray whole = QJsonDocument(QJsonObject {{"result", summaryJson("Das Team plant das dritte Quartal.")},
        {"review_items", QJsonArray {}}, {"cost_cents", 2}, {"new_balance_cents", 4998}}).toJson(QJsonDocument::Compact);
    const Case cases[] = {
        {"empty summary", analysis(summaryJson(""))},
        {"unreadable answer", analysis(u("Leider kann ich das nicht zusammenfassen."))},
        {"answer cut half-way", FakeBackend::Reply::raw(200, whole.left(whole.size() / 2), "application/json")},
        {"a proxy's page", FakeBackend::Reply::html(200, "<html><body><h1>Wartung</h1></body></html>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        fake.setReply(kAnalyze, c.reply);
        const auto t = transcribed(u(c.what), TranscriptionStatus::needsSpeakerAssignment);
        {
            TranscriptionDetailView view(t, *appState);
            ASSERT_TRUE(UiTest::showActive(view, {960, 680}));
            for (int opening = 0; opening < 3; ++opening) {
                auto* assign = view.findChild<QAbstractButton*>(u("assignSpeakersButton"));
                ASSERT_TRUE(assign && assign->isVisible());
                QTest::mouseClick(assign, Qt::LeftButton);
                ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kAnalyze) >= 1 && !t->isSummaryInProgress(); }));
                TestEnvironment::waitUntil([] { return false; }, 100);
            }
        }
        EXPECT_EQ(fake.requestCount(kAnalyze), 1) << "each opening paid again";
        EXPECT_TRUE(t->summaryAnsweredEmpty());

        AIAnalysisView tab(t, *appState);
        ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
        auto* note = tab.findChild<QLabel*>(u("summaryAnsweredEmptyNote"));
        ASSERT_TRUE(note && note->isVisible()) << "the tab does not say that the last answer was charged";
        EXPECT_TRUE(note->text().contains(u("wird wieder berechnet"))) << note->text().toStdString();
        for (QLabel* line : tab.findChild<QWidget*>(u("analysisEmptyState"))->findChildren<QLabel*>())
            EXPECT_FALSE(line->isVisible() && line->text().startsWith(u("Noch keine Analysen"))) << "the tab says nothing was asked";
        if (QByteArray(c.what) == "a proxy's page")
            ScreenShots::render(u("analysis-summary-answered-empty"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 420));
        tab.findChild<AIAnalysisViewModel*>()->generateSummary();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kAnalyze) == 2; })) << "asked by hand, it runs";
        fake.clearScript(kAnalyze);
    }
}

// A prompt answered with a success whose body cannot be used (cut half-way,
// a proxy's page) was charged: the tab says so, also when it is opened
// again, and nothing asks again on its own. Run again by hand, the prompt is
// asked once more, and a usable answer takes the note away. A failure the
// backend did not charge (its own error) leaves no such note.
TEST_F(PaidAnalysisCallsTest, APromptAnsweredUnusablyIsRememberedAsCharged)
{
    auto risks = CustomPrompt::create(u("Risiken"), u("Welche Risiken nennt das Gespräch?"), false);
    ctx().insert(risks);
    const QByteArray whole = QJsonDocument(QJsonObject {{"result", u("1. Das Budget ist offen.")}, {"review_items", QJsonArray {}},
        {"cost_cents", 2}, {"new_balance_cents", 4998}}).toJson(QJsonDocument::Compact);
    struct Case {
        const char* what;
        FakeBackend::Reply reply;
        bool charged;
    };
    const Case cases[] = {
        {"answer cut half-way", FakeBackend::Reply::raw(200, whole.left(whole.size() / 2), "application/json"), true},
        {"a proxy's page", FakeBackend::Reply::html(200, "<html><body><h1>Wartung</h1></body></html>"), true},
        {"an empty result", FakeBackend::Reply::raw(200, QJsonDocument(QJsonObject {{"result", u(" \n")}, {"review_items", QJsonArray {}},
            {"cost_cents", 2}, {"new_balance_cents", 4998}}).toJson(QJsonDocument::Compact), "application/json"), true},
        {"the backend's own error", FakeBackend::Reply::error(500, u("Interner Fehler")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        fake.setReply(kAnalyze, c.reply);
        const auto t = transcribed(u(c.what));
        const auto chargedNote = [&](AIAnalysisView& tab) {
            auto* note = tab.findChild<QLabel*>(u("promptAnsweredUnusableNote"));
            return note && note->isVisible() ? note->text() : QString();
        };
        {
            AIAnalysisView tab(t, *appState);
            ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
            clickChip(tab, "suggestPromptChip");
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !tab.model().promptRuns(risks.get()); }));
            QApplication::processEvents();
            EXPECT_EQ(chargedNote(tab).contains(u("„Risiken“ kam unlesbar an und wurde trotzdem berechnet")), c.charged)
                << chargedNote(tab).toStdString();
        }
        AIAnalysisView again(t, *appState);
        ASSERT_TRUE(UiTest::showActive(again, {640, 520}));
        EXPECT_EQ(!chargedNote(again).isEmpty(), c.charged) << "the tab opened again forgot the charged answer";
        EXPECT_EQ(fake.requestCount(kAnalyze), 1) << "asked again on its own";
        if (!c.charged)
            continue;
        ScreenShots::render(u("analysis-prompt-answered-unusable"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 420));

        fake.setReply(kAnalyze, FakeBackend::Reply::raw(200, whole, "application/json"));
        again.model().runPrompt(risks.get());
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !again.model().promptRuns(risks.get()); }));
        QApplication::processEvents();
        EXPECT_EQ(fake.requestCount(kAnalyze), 2) << "asked by hand, it runs";
        EXPECT_EQ(again.model().results().rowCount(), 1);
        EXPECT_TRUE(chargedNote(again).isEmpty()) << "a usable answer keeps the note";
        EXPECT_TRUE(t->promptsAnsweredUnusable().isEmpty());
    }
}

// A summary the backend answers slowly: it is waited for as long as the
// backend lets a call run, so one of a long meeting (75 s) arrives. One that
// got no answer (none within that wait, the connection cut) may have been
// charged: reopening "Sprecher zuordnen" asks nothing more, and the tab says
// when it was asked, that it may have been charged and that asking again is
// charged again.
TEST_F(PaidAnalysisCallsTest, ASummaryWithoutAnAnswerIsNotPaidAgainAtEachOpening)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    struct Case {
        const char* what;
        qint64 answerAfterMs; // -1: the connection is cut
        bool arrives;
    };
    const Case cases[] = {
        {"answered after 75 s", 75000, true},
        {"no answer within the backend's time", CloudAPIService::analysisAnswerWaitMs + 20000, false},
        {"connection cut", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        HeldAnswer answer(fake, kAnalyze, c.answerAfterMs < 0 ? FakeBackend::Reply::drop()
                                                              : analysis(summaryJson("Das Team plant das dritte Quartal.")));
        if (c.answerAfterMs < 0)
            answer.release();
        const auto t = transcribed(u(c.what), TranscriptionStatus::needsSpeakerAssignment);
        {
            TranscriptionDetailView view(t, *appState);
            ASSERT_TRUE(UiTest::showActive(view, {960, 680}));
            openSpeakerWindow(view);
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(kAnalyze) == 1; }));
            if (c.answerAfterMs >= 0) {
                // Open 66 s, closed, opened again: the call still runs.
                clock.advance(66000);
                openSpeakerWindow(view);
                clock.advance(c.answerAfterMs - 66000);
                answer.release();
            }
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !t->isSummaryInProgress(); }));
            for (int opening = 0; opening < 3; ++opening) {
                openSpeakerWindow(view);
                TestEnvironment::waitUntil([] { return false; }, 100);
            }
        }
        EXPECT_EQ(fake.requestCount(kAnalyze), 1) << "an opening paid again";
        EXPECT_EQ(t->summary().has_value(), c.arrives);
        AIAnalysisView tab(t, *appState);
        ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
        const QString note = lostNote(tab);
        EXPECT_EQ(note.isEmpty(), c.arrives) << note.toStdString();
        if (!c.arrives) {
            EXPECT_TRUE(note.contains(u("Zusammenfassung, angefragt am 14.03.2026"))) << note.toStdString();
            EXPECT_TRUE(note.contains(u("womöglich berechnet; eine neue wird erneut berechnet"))) << note.toStdString();
            EXPECT_FALSE(tab.findChild<QWidget*>(u("summaryErrorLine"))->isVisible()) << "a second line invites a retry";
        }
        if (QByteArray(c.what) == "connection cut")
            ScreenShots::render(u("analysis-summary-lost"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 420));
        if (c.arrives)
            continue;
        // Asked by hand, it runs, and the note goes with the new answer.
        fake.clearScript(kAnalyze);
        fake.setReply(kAnalyze, analysis(summaryJson("Das Team plant das dritte Quartal.")));
        tab.model().generateSummary();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !tab.model().isGenerating(); }));
        EXPECT_EQ(fake.requestCount(kAnalyze), 2);
        EXPECT_TRUE(lostNote(tab).isEmpty());
        fake.clearScript(kAnalyze);
    }
}

// A prompt without an answer within the backend's time: its line says that
// it may have been charged, not merely "try again", and says so still when
// the tab is shown anew; nothing asks it again.
TEST_F(PaidAnalysisCallsTest, APromptWithoutAnAnswerSaysItsChargeAcrossATabChange)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto risks = CustomPrompt::create(u("Risiken"), u("Welche Risiken nennt das Gespräch?"), false);
    ctx().insert(risks);
    const auto t = transcribed(u("Quartalsplanung"));
    HeldAnswer answer(fake, kAnalyze, analysis(u("1. Budget offen")));
    {
        AIAnalysisView tab(t, *appState);
        ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
        clickChip(tab, "suggestPromptChip");
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.asked() == 1; }));
        clock.advance(CloudAPIService::analysisAnswerWaitMs + 1000);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !tab.model().promptRuns(risks.get()); }));
        EXPECT_TRUE(lostNote(tab).contains(u("Analyse „Risiken“, angefragt am"))) << lostNote(tab).toStdString();
        EXPECT_FALSE(tab.findChild<QWidget*>(u("promptErrorLine"))->isVisible()) << "a line invites a retry without its charge";
    }
    AIAnalysisView again(t, *appState);
    ASSERT_TRUE(UiTest::showActive(again, {640, 520}));
    const QString note = lostNote(again);
    EXPECT_TRUE(note.contains(u("Der Server hat nicht innerhalb von 5 Minuten geantwortet."))) << note.toStdString();
    EXPECT_TRUE(note.contains(u("womöglich berechnet"))) << note.toStdString();
    answer.release();
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(fake.requestCount(kAnalyze), 1);
    EXPECT_TRUE(ctx().fetch<PromptResult>([&](const PromptResult& r) { return r.transcription() == t.get(); }).empty());
}

// A quit while a summary (the speaker confirmation's), the profile review or
// a prompt is out: the next start leaves no meeting "being made" and asks
// nothing again on its own; the tab says, in one place whichever analysis
// it was, that the quit interrupted it and that it may have been charged.
TEST_F(PaidAnalysisCallsTest, AQuitWhileAnAnalysisIsOutLeavesNoMeetingBeingMade)
{
    struct Case {
        const char* what;
        const char* said;
    };
    const Case cases[] = {
        {"summary", "Zusammenfassung, angefragt am"},
        {"review", "Profilabgleich, angefragt am"},
        {"prompt", "Analyse „Risiken“, angefragt am"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray what(c.what);
        fake.clearLog();
        auto risks = CustomPrompt::create(u("Risiken"), u("Welche Risiken nennt das Gespräch?"), false);
        ctx().insert(risks);
        auto t = transcribed(u(c.what), what == "prompt" ? TranscriptionStatus::complete : TranscriptionStatus::analyzing);
        if (what == "review") {
            auto anna = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, nullptr);
            ctx().insert(anna);
            t->setAttendees({anna.get()});
            fake.setReply(kAnalyze, analysis(summaryJson("Das Team plant das dritte Quartal.")));
        }
        ASSERT_TRUE(DatabaseService::shared().save());
        HeldAnswer held(fake, what == "review" ? kReview : kAnalyze,
            what == "review" ? FakeBackend::Reply::json({{"profile_diffs", QJsonArray {}}, {"cost_cents", 1}})
                             : analysis(summaryJson("Das Team plant das dritte Quartal.")));
        {
            AIAnalysisView tab(t, *appState);
            if (what == "prompt")
                tab.model().runPrompt(risks.get());
            else
                MeetingSummaryService::performConfirmedSummary(t->id(), ctx(), appState.get());
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return held.asked() == 1; }));
        }
        ASSERT_TRUE(DatabaseService::shared().save());

        // The quit, and the next start.
        const QUuid id = t->id();
        t.reset();
        risks.reset();
        appState.reset();
        StoreRestarts::restart();
        ASSERT_FALSE(DatabaseService::start());
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        AppDelegate delegate;
        delegate.setAppState(appState.get());
        delegate.applicationDidFinishLaunching();

        t = ctx().find<Transcription>(id);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->isSummaryInProgress());
        EXPECT_NE(t->status(), TranscriptionStatus::analyzing) << "the library row still says it waits";
        AIAnalysisView tab(t, *appState);
        ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
        EXPECT_FALSE(tab.findChild<QWidget*>(u("analysisProgressLine"))->isVisible()) << "a spinner for work that no longer runs";
        const QString note = lostNote(tab);
        EXPECT_TRUE(note.contains(u(c.said))) << note.toStdString();
        EXPECT_TRUE(note.contains(u("Halvora wurde beendet, bevor die Antwort ankam."))) << note.toStdString();
        if (what == "review")
            ScreenShots::render(u("analysis-review-quit"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 460));
        // Nothing asks again on its own: the speaker window's opening, its confirmation.
        if (what != "prompt") {
            MeetingSummaryService::performAutoSummary(id, ctx(), appState.get());
            MeetingSummaryService::performConfirmedSummary(id, ctx(), appState.get());
        }
        TestEnvironment::waitUntil([] { return false; }, 200);
        EXPECT_EQ(fake.requestCount(kAnalyze), 1);
        EXPECT_EQ(held.asked(), 1);
        held.release(true);
        fake.clearScript(kAnalyze);
    }
}

// A summary the speaker window's opening asked for, answered after the
// meeting moved on (its language switched, a person added): not stored, and
// said on the tab where the summary would stand, not as "no analyses yet";
// the next openings ask nothing more. After the speakers were swapped, the
// confirmation's own summary of the meeting as it is now is asked once more
// and says that it is charged again.
TEST_F(PaidAnalysisCallsTest, ASummaryDroppedBecauseTheMeetingMovedOnIsSaid)
{
    auto anna = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, nullptr);
    auto ben = StoredParticipant::create(u("Ben Kraus"), std::nullopt, std::nullopt, nullptr);
    ctx().insert(anna);
    ctx().insert(ben);
    struct Case {
        const char* what;
        std::function<void(Transcription&)> moveOn;
    };
    const Case cases[] = {
        {"language switched", [](Transcription& t) { t.setLanguage(u("en")); }},
        {"person added", [&](Transcription& t) { t.setAttendees({anna.get(), ben.get()}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.clearLog();
        const auto t = transcribed(u(c.what), TranscriptionStatus::needsSpeakerAssignment);
        t->setAttendees({anna.get()});
        ASSERT_TRUE(DatabaseService::shared().save());
        HeldAnswer answer(fake, kAnalyze, analysis(summaryJson("Das Team plant das dritte Quartal.")));
        {
            TranscriptionDetailView view(t, *appState);
            ASSERT_TRUE(UiTest::showActive(view, {960, 680}));
            openSpeakerWindow(view);
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.asked() == 1; }));
            // A deletion meanwhile would lose the paid answer: its question says so.
            auto* toolbar = view.findChild<DetailToolbarModel*>();
            ASSERT_TRUE(toolbar);
            EXPECT_TRUE(toolbar->deleteMessage().contains(u("Eine Analyse des Meetings"))) << toolbar->deleteMessage().toStdString();
            // The tab stands open while the answer comes and is dropped:
            // it stops saying the summary is being made.
            AIAnalysisView open(t, *appState);
            ASSERT_TRUE(UiTest::showActive(open, {640, 520}));
            c.moveOn(*t);
            ASSERT_TRUE(DatabaseService::shared().save());
            answer.release();
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !t->isSummaryInProgress() && !AnalysisCalls::anyInFlight(t->id()); }));
            QApplication::processEvents();
            auto* chip = open.findChild<QAbstractButton*>(u("suggestSummaryChip"));
            ASSERT_TRUE(chip && chip->isVisible());
            EXPECT_TRUE(chip->isEnabled()) << chip->toolTip().toStdString();
            for (QLabel* line : open.findChildren<QLabel*>())
                EXPECT_FALSE(line->isVisible() && line->text().contains(u("wird gerade erstellt"))) << "a spinner for work that no longer runs";
            for (int opening = 0; opening < 3; ++opening) {
                openSpeakerWindow(view);
                TestEnvironment::waitUntil([] { return false; }, 100);
            }
        }
        EXPECT_EQ(fake.requestCount(kAnalyze), 1) << "an opening paid again";
        EXPECT_FALSE(t->summary().has_value());
        AIAnalysisView tab(t, *appState);
        ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
        const QString note = lostNote(tab);
        EXPECT_TRUE(note.contains(u("Zusammenfassung, angefragt am"))) << note.toStdString();
        EXPECT_TRUE(note.contains(u("als sich das Meeting schon geändert hatte"))) << note.toStdString();
        for (QLabel* line : tab.findChild<QWidget*>(u("analysisEmptyState"))->findChildren<QLabel*>())
            EXPECT_FALSE(line->isVisible() && line->text().startsWith(u("Noch keine Analysen"))) << "the tab says nothing was asked";
        if (QByteArray(c.what) == "person added")
            ScreenShots::render(u("analysis-summary-dropped"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 420));
    }

    SCOPED_TRACE("speakers swapped");
    fake.clearLog();
    const auto t = transcribed(u("Sprecher getauscht"), TranscriptionStatus::needsSpeakerAssignment);
    auto a = SpeakerMapping::create(u("A"), 0, anna.get());
    auto b = SpeakerMapping::create(u("B"), 1, ben.get());
    ctx().insert(a);
    ctx().insert(b);
    t->setSpeakerMappings({a.get(), b.get()});
    t->setAttendees({anna.get(), ben.get()});
    ASSERT_TRUE(DatabaseService::shared().save());
    HeldAnswer answer(fake, kAnalyze, analysis(summaryJson("Das Team plant das dritte Quartal.")));
    // The speaker window's opening asks; the user swaps the two and confirms.
    MeetingSummaryService::performAutoSummary(t->id(), ctx(), appState.get());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return answer.asked() == 1; }));
    a->setParticipant(ben.get());
    b->setParticipant(anna.get());
    ASSERT_TRUE(DatabaseService::shared().save());
    MeetingSummaryService::performConfirmedSummary(t->id(), ctx(), appState.get());
    answer.release();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->summary().has_value() && !AnalysisCalls::anyInFlight(t->id()); }));
    EXPECT_EQ(fake.requestCount(kAnalyze), 2);
    ASSERT_TRUE(appState->flashToastMessage());
    EXPECT_TRUE(appState->flashToastMessage()->contains(u("erneut berechnet"))) << appState->flashToastMessage()->toStdString();
}

// "Neu generieren" beside a stored summary, answered with a success whose
// body cannot be used (a proxy's page, cut half-way): charged as any answer,
// and said so beside the summary that stays. The backend's own error status
// was not charged and leaves no such note.
TEST_F(PaidAnalysisCallsTest, AnUnusableNewSummaryBesideAStoredOneIsSaidAsCharged)
{
    const QByteArray whole = QJsonDocument(QJsonObject {{"result", summaryJson("Neu.")}, {"cost_cents", 2}}).toJson(QJsonDocument::Compact);
    const struct {
        const char* what;
        FakeBackend::Reply reply;
        bool charged;
    } cases[] = {
        {"502 with a page", FakeBackend::Reply::html(502, "<html><body>Bad Gateway</body></html>"), false},
        {"200 with a page", FakeBackend::Reply::html(200, "<html><body><h1>Wartung</h1></body></html>"), true},
        {"cut half-way", FakeBackend::Reply::raw(200, whole.left(whole.size() / 2), "application/json"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake.setReply(kAnalyze, c.reply);
        const auto t = transcribed(u(c.what));
        t->setSummary(u("Das Team plant das dritte Quartal."));
        ASSERT_TRUE(DatabaseService::shared().save());
        AIAnalysisView tab(t, *appState);
        ASSERT_TRUE(UiTest::showActive(tab, {640, 520}));
        tab.model().generateSummary();
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !tab.model().isGenerating(); }));
        QApplication::processEvents();
        EXPECT_EQ(t->summary(), u("Das Team plant das dritte Quartal.")) << "the stored summary was lost";
        auto* note = tab.findChild<QLabel*>(u("summaryAnsweredEmptyNote"));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->isVisible(), c.charged) << note->text().toStdString();
        if (c.charged)
            EXPECT_TRUE(note->text().contains(u("wurde trotzdem berechnet; die bisherige bleibt stehen"))) << note->text().toStdString();
        if (QByteArray(c.what) == "cut half-way")
            ScreenShots::render(u("analysis-new-summary-unusable"), [&] { return new AIAnalysisView(t, *appState); }, QSize(640, 460));
        fake.clearScript(kAnalyze);
    }
}
