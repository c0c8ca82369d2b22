// The analysis tab's state without a display: its rules, the repairs of stale
// marks on showing, own prompts and summaries over the fake backend, and the
// result cards' copy mark and deletion.
#include "presentation/analysis/AIAnalysisViewModel.h"

#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/Transcription.h"
#include "presentation/analysis/AnalysisReviewModel.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/FakeBackend.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

std::shared_ptr<Transcription> meeting(const char* title)
{
    auto t = Transcription::create(u(title), QDateTime::currentDateTimeUtc(), u("de"));
    ctx().insert(t);
    ctx().save();
    return t;
}

std::shared_ptr<CustomPrompt> prompt(const char* title, bool builtIn = false)
{
    auto p = CustomPrompt::create(u(title), u("Fasse ") + u(title) + u(" zusammen."), builtIn);
    ctx().insert(p);
    return p;
}

QStringList titles(const QList<CustomPrompt*>& prompts)
{
    QStringList out;
    for (CustomPrompt* p : prompts)
        out << p->title();
    return out;
}
}

// First: the shared backend client reads the fake's address when it is made.
TEST(AIAnalysisViewModelTest, OwnPromptsAndSummaryOverTheBackend)
{
    FakeBackend fake;
    fake.exportAsBackendURL();
    fake.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
    auto t = meeting("Planung");
    auto risks = prompt("Risiken");
    ctx().save();

    AIAnalysisViewModel m(t, nullptr);
    m.shown();
    EXPECT_TRUE(m.showsStartHint());
    EXPECT_FALSE(m.menuEnabled());
    // Signed out: nothing happens at all.
    m.runPrompt(risks.get());
    EXPECT_FALSE(m.isRunningPrompt());
    EXPECT_FALSE(m.promptError());

    ASSERT_TRUE(TestEnvironment::signIn());
    EXPECT_TRUE(m.menuEnabled());

    // No transcript: a message, no request.
    m.runPrompt(risks.get());
    EXPECT_EQ(m.promptError(), u("Kein Transkript-Text vorhanden"));
    EXPECT_FALSE(m.isRunningPrompt());
    EXPECT_EQ(fake.requestCount(u("/api/analyze")), 0);

    t->setUtterances({Utterance(u("A"), u("Herr Meier kommt."), 5, 7)});
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::json({{u("result"), u("Drei Risiken.")}, {u("cost_cents"), 2},
                                                                  {u("new_balance_cents"), 98}}));
    m.runPrompt(risks.get());
    EXPECT_TRUE(m.isRunningPrompt());
    EXPECT_TRUE(m.menuBusy());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m.isRunningPrompt(); }));
    EXPECT_FALSE(m.promptError());
    const QJsonObject sent = fake.requests(u("/api/analyze")).last().json();
    EXPECT_EQ(sent.value(u("custom_prompt")).toString(), risks->promptText());
    EXPECT_FALSE(sent.contains(u("entity_context")));
    EXPECT_EQ(sent.value(u("transcript")).toString(), u("[0:05] A: Herr Meier kommt."));
    EXPECT_EQ(CloudAuthService::shared().balanceCents(), 98);

    // A second run: its card comes first under "Eigene Analysen".
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::json({{u("result"), u("Neuere Antwort.")}}));
    m.runPrompt(risks.get());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m.isRunningPrompt(); }));
    PromptResultListModel& results = m.results();
    ASSERT_EQ(results.rowCount(), 2);
    EXPECT_EQ(results.index(0).data(PromptResultListModel::ResultTextRole).toString(), u("Neuere Antwort."));
    EXPECT_EQ(results.index(0).data(PromptResultListModel::TitleRole).toString(), u("Risiken"));
    EXPECT_FALSE(m.showsStartHint());

    // A failing run shows the client's text and stores nothing.
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::error(503, u("busy")));
    m.runPrompt(risks.get());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m.isRunningPrompt(); }));
    EXPECT_TRUE(m.promptError());
    EXPECT_EQ(results.rowCount(), 2);

    // A summary run: the analysis is cleared, then stored with its review items.
    const QJsonObject answer {{u("summary"), u("Kurz und gut.")}, {u("keyTopics"), QJsonArray {u("Planung")}},
        {u("keywords"), QJsonArray {u("Budget")}}};
    const QJsonObject review {{u("quote"), u("Herr Meier kommt.")}, {u("suspected_name"), u("Maier")},
        {u("confidence"), 0.9}, {u("question"), u("Ist Maier gemeint?")}, {u("observed"), u("Meier")}};
    fake.setReply(u("/api/analyze"),
        FakeBackend::Reply::json({{u("result"), QString::fromUtf8(QJsonDocument(answer).toJson())},
            {u("review_items"), QJsonArray {review}}, {u("new_balance_cents"), 90}}));
    m.generateSummary();
    EXPECT_TRUE(m.isGenerating());
    EXPECT_EQ(t->status(), TranscriptionStatus::analyzing);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m.isGenerating(); }));
    EXPECT_FALSE(m.summaryError());
    EXPECT_EQ(t->summary(), u("Kurz und gut."));
    EXPECT_EQ(t->status(), TranscriptionStatus::complete);
    EXPECT_EQ(m.review().rowCount(), 1);
    EXPECT_EQ(m.summaryEntryTitle(), u("Neu generieren"));

    // "Neu generieren" that fails (a backend error, no connection): the analysis
    // stays as it was, during the call and after it.
    for (const FakeBackend::Reply& failure : {FakeBackend::Reply::error(500, u("boom")), FakeBackend::Reply::drop()}) {
        fake.setReply(u("/api/analyze"), failure);
        m.generateSummary();
        EXPECT_EQ(t->summary(), u("Kurz und gut.")) << "kept while the new one is made";
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m.isGenerating(); }));
        // A call without an answer may have been charged: said by the note of lost calls.
        EXPECT_EQ(m.summaryError().has_value(), !failure.dropConnection);
        EXPECT_EQ(m.lostCallsNote().has_value(), failure.dropConnection);
        EXPECT_EQ(t->summary(), u("Kurz und gut."));
        EXPECT_EQ(t->keyTopics(), QStringList {u("Planung")});
        EXPECT_EQ(t->keywords(), QStringList {u("Budget")});
        EXPECT_EQ(t->status(), TranscriptionStatus::complete);
        EXPECT_EQ(m.summaryEntryTitle(), u("Neu generieren"));
    }
    // A new result replaces the earlier one.
    fake.setReply(u("/api/analyze"),
        FakeBackend::Reply::json({{u("result"), QString::fromUtf8(QJsonDocument(QJsonObject {{u("summary"), u("Neu.")},
                                      {u("keyTopics"), QJsonArray {u("Zeitplan")}}, {u("keywords"), QJsonArray {}}}).toJson())}}));
    m.generateSummary();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !m.isGenerating(); }));
    EXPECT_FALSE(m.summaryError());
    EXPECT_EQ(t->summary(), u("Neu."));
    EXPECT_EQ(t->keyTopics(), QStringList {u("Zeitplan")});

    // Leaving the tab during a run: the answer is still stored.
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::json({{u("result"), u("Nach dem Verlassen.")}}));
    {
        AIAnalysisViewModel gone(t, nullptr);
        gone.shown();
        gone.runPrompt(risks.get());
    }
    auto stored = [&] { return ctx().fetchCount<PromptResult>([](const PromptResult& r) { return r.resultText() == u("Nach dem Verlassen."); }); };
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return stored() == 1; }));
    AIAnalysisViewModel again(t, nullptr);
    again.shown();
    EXPECT_EQ(again.results().rowCount(), 3);
    EXPECT_FALSE(again.isRunningPrompt());

    // The meeting deleted during a run: its answer is dropped, not kept unseen.
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::json({{u("result"), u("Zu spät.")}}));
    again.runPrompt(risks.get());
    ctx().remove(t.get());
    ctx().save();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !again.isRunningPrompt(); }));
    EXPECT_EQ(ctx().fetchCount<PromptResult>([](const PromptResult& r) { return r.resultText() == u("Zu spät."); }), 0);
    EXPECT_FALSE(again.promptError());
    CloudAuthService::shared().logout();
}

TEST(AIAnalysisViewModelTest, RulesOfTheTab)
{
    using VM = AIAnalysisViewModel;
    EXPECT_EQ(VM::promptInput(u("Text"), {}), u("Text"));
    const QList<Utterance> said {Utterance(u("A"), u("Hallo"), 5, 6), Utterance(u("B"), u("Tschüss"), 3723, 3724)};
    EXPECT_EQ(VM::promptInput(u(""), said), u("[0:05] A: Hallo\n[1:02:03] B: Tschüss"));
    EXPECT_EQ(VM::promptInput(std::nullopt, said), u("[0:05] A: Hallo\n[1:02:03] B: Tschüss"));
    EXPECT_EQ(VM::promptInput(u(""), {}), std::nullopt);

    struct Hint {
        VM::HintInputs in;
        bool shown;
    };
    const Hint hints[] = {
        {{false, false, false, false, false}, true},
        {{true, false, false, false, false}, false},
        {{false, true, false, false, false}, false},
        {{false, false, true, false, false}, false},
        {{false, false, false, true, false}, false},
        {{false, false, false, false, true}, false},
    };
    for (const Hint& h : hints)
        EXPECT_EQ(VM::showsStartHint(h.in), h.shown);
    EXPECT_EQ(VM::summaryEntryTitle(true), u("Neu generieren"));
    EXPECT_EQ(VM::summaryEntryIcon(true), u("arrow.clockwise"));
    EXPECT_EQ(VM::summaryEntryTitle(false), u("Zusammenfassung erstellen"));

    // Own prompts only, by title; the start hint offers the first two.
    for (const auto& earlier : ctx().fetch<CustomPrompt>())
        ctx().remove(earlier.get());
    prompt("Risiken");
    prompt("People-Profile-Template", true);
    prompt("Aufgaben");
    prompt("Entscheidungen");
    auto t = meeting("Regeln");
    VM m(t, nullptr);
    EXPECT_EQ(titles(m.analysisPrompts()), (QStringList {u("Aufgaben"), u("Entscheidungen"), u("Risiken")}));
    EXPECT_EQ(titles(m.hintPrompts()), (QStringList {u("Aufgaben"), u("Entscheidungen")}));
}

TEST(AIAnalysisViewModelTest, ShowingTheTabRepairsStaleMarks)
{
    // Analyzing with a summary: complete at once.
    auto stale = meeting("Weekly");
    stale->setTranscriptText(u("Text."));
    stale->setStatus(TranscriptionStatus::analyzing);
    stale->setSummary(u("Alles gut."));
    stale->setIsSummaryInProgress(true);
    ctx().save();
    AIAnalysisViewModel(stale, nullptr).shown();
    EXPECT_EQ(stale->status(), TranscriptionStatus::complete);
    EXPECT_FALSE(stale->isSummaryInProgress());
    EXPECT_FALSE(ctx().hasChanges());
    EXPECT_TRUE(TestEnvironment::readLog().contains(
        u("[TranscriptionDetailView] STAB-15 recovery: stale .analyzing-state für 'Weekly' auf .complete zurückgesetzt")))
        << qPrintable(TestEnvironment::readLog());

    // An orphaned flag (a quit cut its summary off): the first showing
    // ends flag and status and says that the call may have been charged.
    auto orphan = meeting("Orphan");
    orphan->setTranscriptText(u("Text."));
    orphan->setStatus(TranscriptionStatus::analyzing);
    orphan->setIsSummaryInProgress(true);
    ctx().save();
    {
        AIAnalysisViewModel m(orphan, nullptr);
        m.shown();
        EXPECT_FALSE(orphan->isSummaryInProgress());
        EXPECT_EQ(orphan->status(), TranscriptionStatus::complete);
        EXPECT_FALSE(m.showsProgressLine());
        EXPECT_TRUE(m.lostCallsNote().value_or(QString()).contains(u("Halvora wurde beendet, bevor die Antwort ankam.")));
        EXPECT_TRUE(TestEnvironment::readLog().contains(
            u("PRM-17 recovery: .analyzing ohne Summary/laufenden Job für 'Orphan' auf .complete zurückgesetzt")));
    }

    // An empty summary counts as none for the repairs but as one for the menu.
    auto empty = meeting("Leer");
    empty->setTranscriptText(u("Text."));
    empty->setStatus(TranscriptionStatus::analyzing);
    empty->setSummary(u(""));
    ctx().save();
    AIAnalysisViewModel m(empty, nullptr);
    m.shown();
    EXPECT_EQ(empty->status(), TranscriptionStatus::complete);
    EXPECT_EQ(m.summaryEntryTitle(), u("Neu generieren"));
    EXPECT_FALSE(m.showsStartHint());

    // Without a transcript no repair calls the meeting complete: it waits
    // for a transcription again.
    auto bare = meeting("Ohne Text");
    bare->setStatus(TranscriptionStatus::analyzing);
    ctx().save();
    AIAnalysisViewModel(bare, nullptr).shown();
    EXPECT_EQ(bare->status(), TranscriptionStatus::failed);
}

TEST(AIAnalysisViewModelTest, CopyMarkAndDeletion)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto t = meeting("Karten");
    auto other = meeting("Anderes");
    auto gone = prompt("Weg");
    auto a = PromptResult::create(u("Text A"), t.get(), gone.get());
    ctx().insert(a);
    clock.advance(60000);
    auto b = PromptResult::create(u("Text B"), t.get(), nullptr);
    ctx().insert(b);
    ctx().insert(PromptResult::create(u("Fremd"), other.get(), nullptr));
    ctx().insert(PromptResult::create(u("Ohne"), nullptr, nullptr));
    ctx().remove(gone.get());
    ctx().save();

    AIAnalysisViewModel m(t, nullptr);
    PromptResultListModel& results = m.results();
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.shown();
    ASSERT_EQ(results.rowCount(), 2);
    EXPECT_EQ(results.index(0).data(PromptResultListModel::ResultTextRole).toString(), u("Text B"));
    // A result whose prompt was deleted is titled "Prompt".
    EXPECT_EQ(results.index(1).data(PromptResultListModel::TitleRole).toString(), u("Prompt"));

    results.copy(a->id(), true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u("Text A"));
    clock.advance(1500);
    results.copy(b->id(), true);
    EXPECT_FALSE(results.index(1).data(PromptResultListModel::CopiedRole).toBool());
    EXPECT_TRUE(results.index(0).data(PromptResultListModel::CopiedRole).toBool());
    clock.advance(600); // A's timer passes and leaves B's mark
    EXPECT_EQ(results.copiedResultID(), b->id());
    clock.advance(1400);
    EXPECT_FALSE(results.copiedResultID());
    // The context menu's copy sets no mark.
    results.copy(a->id(), false);
    EXPECT_FALSE(results.copiedResultID());

    results.remove(b->id());
    ASSERT_EQ(results.rowCount(), 1);
    EXPECT_EQ(results.index(0).data(PromptResultListModel::ResultTextRole).toString(), u("Text A"));
    EXPECT_FALSE(ctx().hasChanges());
}
