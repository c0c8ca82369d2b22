#include "services/store/MeetingActionGate.h"

#include "localization/LocalizationService.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {
using A = MeetingAction;
using S = TranscriptionStatus;
using Facts = MeetingActionGate::Facts;

const QString kUnreadable = QStringLiteral("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
const QString kPaidDamaged = QStringLiteral("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                                            "weil ihr Ergebnis nicht gespeichert werden könnte.");
const QString kSavesNothing
    = QStringLiteral("Die Bibliotheksdatei ist beschädigt: Änderungen an der Bibliothek werden nicht mehr gespeichert.");
const QString kStillRunning
    = QStringLiteral("Die Transkription dieses Meetings läuft noch: exportiert wird erst das fertige Transkript.");
const QString kNoTranscript = QStringLiteral("Dieses Meeting hat noch kein Transkript, das exportiert werden könnte.");
const QString kKeptJob = QStringLiteral("Die letzte Transkription dieses Meetings läuft vielleicht noch. „Abbrechen“ behält sie und "
                                        "ihr Ergebnis; „Offener Workshop“ und „Keynote“ beginnen eine neue, die zusätzlich berechnet wird.");

const QString kSummaryRunning
    = QStringLiteral("Die Transkription dieses Meetings läuft noch: zusammengefasst wird erst das fertige Transkript.");
const QString kSummaryKeptJob
    = QStringLiteral("Die letzte Transkription dieses Meetings läuft vielleicht noch: zusammengefasst wird erst ihr Ergebnis.");
const QString kNoText = QStringLiteral("Kein Transkript-Text vorhanden");
const QString kWait = QStringLiteral("Warte bis die aktuelle Transkription abgeschlossen ist");
const QString kTrimRunning = QStringLiteral("Die Transkription dieses Meetings läuft noch: die Aufnahme wird erst danach gekürzt.");
const QString kTrimKeptJob = QStringLiteral("Die letzte Transkription dieses Meetings läuft vielleicht noch. Ihr Ergebnis passt nach dem "
                                            "Kürzen nicht mehr zur Aufnahme: die nächste Transkription beginnt eine neue, die "
                                            "zusätzlich berechnet wird.");

// Every state a meeting can be in, as the gate reads it: damaged store,
// unreadable, status, transcript, kept job, in the pipeline.
struct State {
    const char* name;
    Facts facts;
};
const State kStates[] = {
    // After a quit during a running job: failed, the job kept.
    {"keeps a job", {false, std::nullopt, S::failed, false, true}},
    {"converting", {false, std::nullopt, S::converting, false, false, true}},
    {"uploading", {false, std::nullopt, S::uploading, false, false, true}},
    // The backend's job exists while it transcribes.
    {"transcribing", {false, std::nullopt, S::transcribing, false, true, true}},
    {"cancelled", {false, std::nullopt, S::failed, false, false}},
    {"failed", {false, std::nullopt, S::failed, false, false}},
    // Stored without a transcription.
    {"complete without transcript", {false, std::nullopt, S::complete, false, false}},
    {"complete", {false, std::nullopt, S::complete, true, false}},
    // Its transcript lies on damaged pages: its job and transcript read as
    // absent, and the read marked the store.
    {"unreadable", {true, kUnreadable, S::complete, false, false}},
    {"damaged library", {true, std::nullopt, S::complete, true, false}},
    // A retry an entry started, while the balance is asked for: its status
    // is still the last one.
    {"retry waits", {false, std::nullopt, S::failed, false, false, true}},
    // The same for "Erneut versuchen" on a kept job, and for "Neu
    // transkribieren" of a finished meeting.
    {"kept job's retry waits", {false, std::nullopt, S::failed, false, true, true}},
    {"re-transcription waits", {false, std::nullopt, S::complete, true, false, true}},
    // A status left from a run that no longer is (nothing holds it).
    {"uploading, nothing runs", {false, std::nullopt, S::uploading, false, false, false}},
};
constexpr int kStateCount = int(std::size(kStates));

Facts keepsJob() { return kStates[0].facts; }
Facts transcribing() { return kStates[3].facts; }
Facts cancelled() { return kStates[4].facts; }
Facts damagedStore() { return kStates[9].facts; }
}

// Each action in each state a meeting can be in: may it run, why not, what
// is asked first. One row per action, one column per state, in the order of
// kStates. The meeting's own reason is named before the store's.
TEST(MeetingActionGateTest, EachActionInEachStateOfAMeeting)
{
    using V = MeetingActionVerdict;
    const V run;
    const auto no = [](const QString& why) { return V {why, std::nullopt}; };
    const auto ask = [](const QString& what) { return V {std::nullopt, what}; };
    const V paidDamaged = no(kPaidDamaged);
    const V unreadable = no(kUnreadable);
    const V savesNothing = no(kSavesNothing);
    struct Row {
        A action;
        const char* name;
        V verdicts[kStateCount];
    };
    const V wait = no(kWait);
    // keeps a job | converting | uploading | transcribing | cancelled | failed | complete without transcript | complete
    // | unreadable | damaged library | retry waits | kept job's retry waits | re-transcription waits | uploading, nothing runs
    const Row rows[] = {
        {A::transcribe, "transcribe", {run, wait, wait, wait, run, run, run, run, unreadable, paidDamaged, wait, wait, wait, run}},
        {A::reTranscribe, "re-transcribe", {run, wait, wait, wait, run, run, run, run, unreadable, paidDamaged, wait, wait, wait, run}},
        {A::transcribeAsWorkshop, "as workshop",
            {ask(kKeptJob), wait, wait, V {kWait, kKeptJob}, run, run, run, run, unreadable, paidDamaged, wait, V {kWait, kKeptJob},
                wait, run}},
        {A::summary, "summary",
            {no(kSummaryKeptJob), no(kSummaryRunning), no(kSummaryRunning), no(kSummaryRunning), no(kNoText), no(kNoText),
                no(kNoText), run, unreadable, paidDamaged, no(kSummaryRunning), no(kSummaryRunning), no(kSummaryRunning),
                no(kSummaryRunning)}},
        {A::prompt, "prompt", {run, run, run, run, run, run, run, run, unreadable, paidDamaged, run, run, run, run}},
        {A::review, "review", {run, run, run, run, run, run, run, run, unreadable, paidDamaged, run, run, run, run}},
        {A::exportNote, "export",
            {no(kNoTranscript), no(kStillRunning), no(kStillRunning), no(kStillRunning), no(kNoTranscript), no(kNoTranscript),
                no(kNoTranscript), run, unreadable,
                // The note of a readable meeting is whole, wherever its store stands.
                run,
                // The run's result would replace what a note written now says.
                no(kStillRunning), no(kStillRunning), no(kStillRunning), no(kStillRunning)}},
        {A::copyAgentPrompt, "agent prompt", {run, run, run, run, run, run, run, run, unreadable, run, run, run, run, run}},
        {A::markProcessed, "mark", {run, run, run, run, run, run, run, run, savesNothing, savesNothing, run, run, run, run}},
        {A::remove, "delete", {run, run, run, run, run, run, run, run, savesNothing, savesNothing, run, run, run, run}},
        {A::edit, "edit", {run, run, run, run, run, run, run, run, savesNothing, savesNothing, run, run, run, run}},
        {A::trim, "trim",
            {ask(kTrimKeptJob), no(kTrimRunning), no(kTrimRunning), V {kTrimRunning, kTrimKeptJob}, run, run, run, run, savesNothing,
                savesNothing, no(kTrimRunning), V {kTrimRunning, kTrimKeptJob}, no(kTrimRunning), no(kTrimRunning)}},
        {A::cancel, "cancel", {run, run, run, run, run, run, run, run, run, run, run, run, run, run}},
    };
    // Every action has its row.
    ASSERT_EQ(int(std::size(rows)), int(A::cancel) + 1);
    for (const Row& row : rows) {
        for (int i = 0; i < kStateCount; ++i) {
            const MeetingActionVerdict v = MeetingActionGate::decide(row.action, kStates[i].facts);
            EXPECT_EQ(v.refusal, row.verdicts[i].refusal) << row.name << ", " << kStates[i].name;
            EXPECT_EQ(v.question, row.verdicts[i].question) << row.name << ", " << kStates[i].name;
            EXPECT_EQ(v.mayRun(), !row.verdicts[i].refusal.has_value()) << row.name << ", " << kStates[i].name;
        }
    }
    // A question stays with its refusal, so an entry that is enabled later
    // still asks.
    EXPECT_EQ(MeetingActionGate::decide(A::transcribeAsWorkshop, Facts {true, std::nullopt, S::failed, false, true}),
        (V {kPaidDamaged, kKeptJob}));
}

// A kept job started with other settings, a start that was never answered
// and one whose answer is still awaited: a new transcription beside what may
// run is asked about first, a trim too; a kept job that fits is continued
// unasked. While the answer is awaited the question says so, not that it
// never came.
TEST(MeetingActionGateTest, ARunBesideAJobThatMayRunIsAskedAbout)
{
    const QString misfit = QStringLiteral("Die letzte Transkription dieses Meetings läuft vielleicht noch, aber mit den Einstellungen "
                                          "von damals (Sprache, Sprecher, Workshop). „Fortsetzen“ holt ihr Ergebnis; eine neue mit "
                                          "den jetzigen Einstellungen wird zusätzlich berechnet.");
    const QString unanswered = QStringLiteral("Die letzte Transkription dieses Meetings wurde gestartet, aber ihre Antwort kam nie an: "
                                              "sie läuft vielleicht beim Server und wird berechnet. Eine neue Transkription wird "
                                              "zusätzlich berechnet.");
    const QString awaited = QStringLiteral("Die letzte Transkription dieses Meetings wurde gestartet, ihre Antwort steht noch aus. "
                                           "„Abwarten“ setzt den Auftrag fort, den sie nennt, und fragt erneut, falls keine Antwort "
                                           "kommt. „Neu transkribieren“ setzt ihn ebenso fort, wenn er zum Meeting passt, wie es "
                                           "jetzt ist; sonst beginnt eine neue Transkription, die zusätzlich berechnet wird.");
    const QString awaitedBeside = QStringLiteral("Die letzte Transkription dieses Meetings wurde gestartet, ihre Antwort steht noch "
                                                 "aus: sie läuft vielleicht beim Server und wird berechnet. Eine neue Transkription "
                                                 "wird zusätzlich berechnet.");
    struct Case {
        const char* name;
        bool keepsJob, fits, unanswered, onItsWay;
        std::optional<QString> transcribe, asWorkshop, trim;
    };
    const Case cases[] = {
        {"kept job that fits", true, true, false, false, std::nullopt, kKeptJob, kTrimKeptJob},
        {"kept job of other settings", true, false, false, false, misfit, kKeptJob, kTrimKeptJob},
        {"start never answered", false, true, true, false, unanswered, unanswered, kTrimKeptJob},
        {"start's answer awaited", false, true, true, true, awaited, awaitedBeside, kTrimKeptJob},
        {"nothing kept", false, true, false, false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Facts f {false, std::nullopt, S::failed, false, c.keepsJob};
        f.keptJobFits = c.fits;
        f.startUnanswered = c.unanswered;
        f.startOnItsWay = c.onItsWay;
        EXPECT_EQ(MeetingActionGate::decide(A::transcribe, f), (MeetingActionVerdict {std::nullopt, c.transcribe})) << c.name;
        EXPECT_EQ(MeetingActionGate::decide(A::transcribeAsWorkshop, f).question, c.asWorkshop) << c.name;
        EXPECT_EQ(MeetingActionGate::decide(A::trim, f), (MeetingActionVerdict {std::nullopt, c.trim})) << c.name;
    }
}

// The new reasons read in English in an English interface.
TEST(MeetingActionGateTest, TheReasonsAreSaidInTheInterfaceLanguage)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(MeetingActionGate::decide(A::exportNote, transcribing()).refusal,
        QStringLiteral("This meeting is still being transcribed: only the finished transcript is exported."));
    EXPECT_EQ(MeetingActionGate::decide(A::exportNote, cancelled()).refusal, QStringLiteral("This meeting has no transcript to export yet."));
    EXPECT_EQ(MeetingActionGate::decide(A::remove, damagedStore()).refusal,
        QStringLiteral("The library file is damaged: changes to the library are no longer saved."));
    EXPECT_TRUE(MeetingActionGate::decide(A::transcribeAsWorkshop, keepsJob()).question->startsWith(QStringLiteral("The last transcription")));
    EXPECT_TRUE(MeetingActionGate::decide(A::trim, keepsJob()).question->contains(QStringLiteral("no longer matches the recording")));
    EXPECT_EQ(MeetingActionGate::decide(A::trim, transcribing()).refusal,
        QStringLiteral("This meeting is still being transcribed: the recording can only be trimmed afterwards."));
    EXPECT_EQ(MeetingActionGate::decide(A::summary, keepsJob()).refusal,
        QStringLiteral("The last transcription of this meeting may still be running: only its result is summarised."));
    EXPECT_EQ(MeetingActionGate::decide(A::summary, Facts {false, std::nullopt, S::uploading, true, false}).refusal,
        QStringLiteral("This meeting is still being transcribed: only the finished transcript is summarised."));
    EXPECT_EQ(MeetingActionGate::overwriteQuestion(QStringLiteral("/v/2026-03-02 - Termin.md")),
        QStringLiteral("A file with the name '2026-03-02 - Termin.md' already exists at the target location. Do you want to overwrite it?"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
