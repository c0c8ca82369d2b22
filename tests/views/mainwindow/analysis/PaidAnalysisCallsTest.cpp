// Each paid call of the analysis is asked for once: a prompt or a summary
// that runs for a meeting is not started again beside it, and a summary
// answer that held nothing is not paid for again on its own. The real
// analysis tab and detail screen, the fake backend on 127.0.0.1 counting
// the analyze calls, its answer held where said.
#include "app/AppState.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/Transcription.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "services/store/DatabaseService.h"
#include "support/FakeBackend.h"
#include "support/HeldAnswer.h"
#include "support/IdleRecorder.h"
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
