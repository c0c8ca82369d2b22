#include "presentation/analysis/AIAnalysisViewModel.h"

#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/PromptResult.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/analysis/AnalysisReviewModel.h"
#include "presentation/analysis/PromptResultListModel.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/analysis/CustomPromptService.h"
#include "services/analysis/UtteranceLines.h"
#include "services/attendees/AttendeeDefaultResolver.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingReadGate.h"
#include "services/store/MeetingActionGate.h"

#include <QPointer>
#include <QSet>

#include <utility>

namespace {
// The repair lines belong to the detail screen, whose tab this is.
const QString kLogSource = QStringLiteral("TranscriptionDetailView");

bool hasText(const std::optional<QString>& s) { return s && !s->isEmpty(); }
}

std::optional<QString> AIAnalysisViewModel::promptInput(const std::optional<QString>& transcriptText,
    const QList<Utterance>& utterances)
{
    if (hasText(transcriptText))
        return *transcriptText;
    if (!utterances.isEmpty())
        return UtteranceLines::build(utterances);
    return std::nullopt;
}

bool AIAnalysisViewModel::showsStartHint(const HintInputs& in)
{
    return !in.hasSummary && !in.hasResults && !in.analyzing && !in.isGenerating && !in.summaryInProgress;
}

QString AIAnalysisViewModel::summaryEntryTitle(bool hasSummary)
{
    return hasSummary ? localized("Neu generieren") : localized("Zusammenfassung erstellen");
}

QString AIAnalysisViewModel::summaryEntryIcon(bool hasSummary)
{
    return hasSummary ? QStringLiteral("arrow.clockwise") : QStringLiteral("sparkles");
}

QString AIAnalysisViewModel::deleteTitle() { return localized("Analyse löschen?"); }

QString AIAnalysisViewModel::deleteMessage() { return localized("Dieses Analyse-Ergebnis wird dauerhaft gelöscht."); }

AIAnalysisViewModel::AIAnalysisViewModel(std::shared_ptr<Transcription> transcription, AppState* appState, QObject* parent)
    : QObject(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
    , context_(DatabaseService::shared().modelContext())
    , review_(new AnalysisReviewModel(*transcription_, context_, this))
    , results_(new PromptResultListModel(context_, transcription_->id(), this))
{
    connect(transcription_.get(), &PersistentModel::changed, this, [this] {
        watchStoredReviewItems();
        emit changed();
    });
    connect(&CloudAuthService::shared(), &CloudAuthService::isLoggedInChanged, this, &AIAnalysisViewModel::changed);
    // Prompts written in the prompt library meanwhile join the menu.
    for (auto signal : {&EntityEvents::inserted, &EntityEvents::removed, &EntityEvents::objectChanged})
        connect(&context_.events<CustomPrompt>(), signal, this, &AIAnalysisViewModel::changed);
    connect(results_, &QAbstractItemModel::modelReset, this, &AIAnalysisViewModel::changed);
    // A run the pipeline takes up holds the summary before the meeting's
    // status shows it.
    if (appState_)
        connect(&appState_->pipeline().transcriptions(), &TranscriptionQueue::waitingChanged, this, &AIAnalysisViewModel::changed);
}

AIAnalysisViewModel::~AIAnalysisViewModel() = default;

void AIAnalysisViewModel::shown()
{
    // First what an ended run left, in one place for every analysis: the
    // repairs below then find the marks as they are.
    if (AnalysisCalls::endLeftovers(*transcription_, isGenerating_ || MeetingSummaryService::laufendeJobs().contains(transcription_->id())))
        context_.save();
    repair();
    results_->reload();
    review_->reload();
    seenReviewItemsData_ = transcription_->reviewItemsData();
    emit changed();
}

void AIAnalysisViewModel::repair()
{
    Transcription& t = *transcription_;
    AttendeeDefaultResolver::applyIfNeeded(t, context_);
    // Each step reads the stored values afresh: a later one sees what an earlier one changed.
    // A meeting is called complete only with a transcript: without one it
    // waits for a transcription again.
    const TranscriptionStatus ended
        = MeetingActionGate::hasTranscript(t) ? TranscriptionStatus::complete : TranscriptionStatus::failed;
    if (t.status() == TranscriptionStatus::analyzing && hasText(t.summary())) {
        t.setStatus(ended);
        t.setIsSummaryInProgress(false);
        context_.save();
        AppLogger::shared().info(QStringLiteral("STAB-15 recovery: stale .analyzing-state für '") + t.title()
                + QStringLiteral("' auf .") + t.statusRaw() + QStringLiteral(" zurückgesetzt"),
            kLogSource);
    }
    if (t.status() == TranscriptionStatus::analyzing && !hasText(t.summary()) && !isGenerating_ && !t.isSummaryInProgress()) {
        t.setStatus(ended);
        context_.save();
        AppLogger::shared().info(QStringLiteral("PRM-17 recovery: .analyzing ohne Summary/laufenden Job für '") + t.title()
                + QStringLiteral("' auf .") + t.statusRaw() + QStringLiteral(" zurückgesetzt"),
            kLogSource);
    }
    if (t.isSummaryInProgress() && !hasText(t.summary()) && !isGenerating_
        && !MeetingSummaryService::laufendeJobs().contains(t.id())) {
        t.setIsSummaryInProgress(false);
        context_.save();
        AppLogger::shared().info(
            QStringLiteral("P75 recovery: verwaistes isSummaryInProgress für '") + t.title() + QStringLiteral("' zurückgesetzt"),
            kLogSource);
    }
}

void AIAnalysisViewModel::watchStoredReviewItems()
{
    // Only a change of the stored items refreshes the working copy; other
    // changes of the meeting leave an open correction alone.
    const std::optional<QByteArray> now = transcription_->reviewItemsData();
    if (now == seenReviewItemsData_)
        return;
    seenReviewItemsData_ = now;
    review_->reload();
}

bool AIAnalysisViewModel::isLoggedIn() const { return CloudAuthService::shared().isLoggedIn(); }

bool AIAnalysisViewModel::isAnalyzing() const { return transcription_->status() == TranscriptionStatus::analyzing; }

bool AIAnalysisViewModel::showsProgressLine() const { return isAnalyzing() || transcription_->isSummaryInProgress(); }

bool AIAnalysisViewModel::summaryUnreadable() const { return transcription_->summaryUnreadable(); }

bool AIAnalysisViewModel::reviewItemsUnreadable() const { return transcription_->reviewItemsUnreadable(); }

QString AIAnalysisViewModel::summaryUnreadableText() const { return MeetingReadGate::unreadableText(MeetingReadGate::Value::summary); }

QString AIAnalysisViewModel::reviewItemsUnreadableText() const
{
    return MeetingReadGate::unreadableText(MeetingReadGate::Value::reviewItems);
}

bool AIAnalysisViewModel::showsStartHint() const
{
    return showsStartHint({hasSummary(), results_->rowCount() > 0, isAnalyzing(), isGenerating_, transcription_->isSummaryInProgress()});
}

// A summary that cannot be read exists all the same.
bool AIAnalysisViewModel::hasSummary() const { return transcription_->summary().has_value() || summaryUnreadable(); }

QString AIAnalysisViewModel::summaryEntryTitle() const { return summaryEntryTitle(hasSummary()); }

QString AIAnalysisViewModel::summaryEntryIcon() const { return summaryEntryIcon(hasSummary()); }

QList<CustomPrompt*> AIAnalysisViewModel::analysisPrompts() const
{
    const auto found = context_.fetch<CustomPrompt>([](const CustomPrompt& p) { return !p.isBuiltIn(); },
        [](const CustomPrompt& a, const CustomPrompt& b) { return a.title() < b.title(); });
    QList<CustomPrompt*> out;
    for (const auto& p : found)
        out << p.get();
    return out;
}

QList<CustomPrompt*> AIAnalysisViewModel::hintPrompts() const { return analysisPrompts().mid(0, 2); }

std::optional<QString> AIAnalysisViewModel::paidStepRefusal() const
{
    // Every run of this tab is charged as a prompt is; its words for a
    // missing transcript are its own.
    return MeetingActionGate::now(MeetingAction::prompt, *transcription_).refusal;
}

std::optional<QString> AIAnalysisViewModel::summaryRefusal() const
{
    // A second call beside the one that runs would be charged as well.
    if (isGenerating_ || MeetingSummaryService::laufendeJobs().contains(transcription_->id()))
        return localized("Die Zusammenfassung dieses Meetings wird gerade erstellt.");
    return MeetingActionGate::now(MeetingAction::summary, *transcription_).refusal;
}

std::optional<QString> AIAnalysisViewModel::summaryAnsweredEmptyNote() const
{
    const std::optional<QString> summary = transcription_->summary();
    if (!transcription_->summaryAnsweredEmpty())
        return std::nullopt;
    // A new one asked beside a stored summary was charged all the same; the
    // stored one stays, and the user must not take it for the new answer.
    if (summary && !summary->isEmpty())
        return localized("Die letzte neue Zusammenfassung kam leer oder unlesbar an und wurde trotzdem berechnet; die "
                         "bisherige bleibt stehen. „Neu generieren“ fragt erneut und wird wieder berechnet.");
    return localized("Die letzte Zusammenfassung kam leer oder unlesbar an und wurde trotzdem berechnet. "
                     "„Zusammenfassung erstellen“ fragt erneut und wird wieder berechnet.");
}

std::optional<QString> AIAnalysisViewModel::lostCallsNote() const
{
    const QStringList lines = AnalysisCalls::notes(*transcription_, context_);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> AIAnalysisViewModel::promptAnsweredUnusableNote() const
{
    QStringList lines;
    for (const QString& id : transcription_->promptsAnsweredUnusable()) {
        // A prompt deleted since is named by nothing the user could run again.
        if (const auto prompt = context_.find<CustomPrompt>(QUuid(id)))
            lines << localized("Die letzte Antwort auf „%@“ kam unlesbar an und wurde trotzdem berechnet. Ein neuer Lauf fragt "
                               "erneut und wird wieder berechnet.")
                         .replace(QStringLiteral("%@"), prompt->title());
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

bool AIAnalysisViewModel::promptRuns(const CustomPrompt* prompt) const
{
    return isRunningPrompt_ || (prompt && AnalysisCalls::inFlight(transcription_->id(), AnalysisCalls::Kind::prompt, prompt->id()));
}

void AIAnalysisViewModel::generateSummary()
{
    // Before the status is set: the summary marks the meeting.
    if (const auto refusal = summaryRefusal()) {
        summaryError_ = refusal;
        emit changed();
        return;
    }
    isGenerating_ = true;
    summaryError_.reset();
    Transcription& t = *transcription_;
    t.setStatus(TranscriptionStatus::analyzing);
    t.setIsSummaryInProgress(false);
    // Asked by the user: a lost call of before holds it back no more.
    AnalysisCalls::forget(t, AnalysisCalls::Kind::summary);
    DatabaseService::shared().save();
    emit changed();
    QPointer<AIAnalysisViewModel> self(this);
    MeetingSummaryService::regenerateSummary(t.id(), DatabaseService::shared().modelContext(), appState_,
        [self](Result<void, QString> outcome) {
            if (!self)
                return;
            // A call whose answer did not arrive is said by the note of
            // lost calls, with its charge; no line of its own invites a retry.
            if (!outcome && !AnalysisCalls::lostCall(*self->transcription_, AnalysisCalls::Kind::summary))
                self->summaryError_ = outcome.error();
            self->review_->reload();
            self->seenReviewItemsData_ = self->transcription_->reviewItemsData();
            self->isGenerating_ = false;
            emit self->changed();
        });
}

void AIAnalysisViewModel::runPrompt(CustomPrompt* prompt)
{
    if (!prompt || !isLoggedIn())
        return;
    // A second click while the call runs (a chip, the menu) would be charged again.
    if (promptRuns(prompt)) {
        AppLogger::shared().info(QStringLiteral("Prompt not started: it runs for this meeting already"), kLogSource);
        return;
    }
    if (const auto refusal = paidStepRefusal()) {
        promptError_ = refusal;
        emit changed();
        return;
    }
    const auto input = promptInput(transcription_->transcriptText(), transcription_->utterances());
    if (!input) {
        promptError_ = localized("Kein Transkript-Text vorhanden");
        emit changed();
        return;
    }
    const QUuid transcriptionID = transcription_->id();
    const QUuid promptID = prompt->id();
    isRunningPrompt_ = true;
    promptError_.reset();
    QPointer<AIAnalysisViewModel> self(this);
    ModelContext* context = &context_;
    const QByteArray asked = MeetingActionGate::analysisAsked(*transcription_, MeetingAction::prompt);
    // Noted before it goes: a tab made anew while it runs knows it, and a
    // quit meanwhile leaves a note the next showing says.
    AnalysisCalls::forget(*transcription_, AnalysisCalls::Kind::prompt, promptID);
    AnalysisCalls::sent(*transcription_, AnalysisCalls::Kind::prompt, asked, promptID);
    context_.save();
    emit changed();
    // The answer is dropped once the store goes: nothing awaits it then.
    auto open = std::make_shared<bool>(true);
    connect(context, &QObject::destroyed, [open, transcriptionID, promptID] {
        if (*open)
            AnalysisCalls::noLongerAwaited(transcriptionID, AnalysisCalls::Kind::prompt, promptID);
    });
    // The call lives with the store, not with the tab: a run that ends after
    // the tab was left still keeps its answer.
    CustomPromptService::executePrompt(prompt->promptText(), *input, transcription_->language(), context,
        [self, context, transcriptionID, promptID, asked, open](CloudResult<QString> answer) {
            *open = false;
            // A success whose body cannot be used (cut half-way, no JSON, a
            // proxy's page) was charged as any answer is.
            const bool unusable = !answer && answer.error().isUnusableAnswer() && answer.error().httpStatus() / 100 == 2;
            const std::optional<AnalysisCalls::Why> lostBy = answer ? std::nullopt : AnalysisCalls::lostBy(answer.error());
            bool ofMeetingBefore = false;
            if (auto meeting = context->find<Transcription>(transcriptionID)) {
                if (lostBy)
                    AnalysisCalls::lost(*meeting, AnalysisCalls::Kind::prompt, *lostBy, promptID);
                else if (answer && MeetingActionGate::analysisAsked(*meeting, MeetingAction::prompt) != asked)
                    AnalysisCalls::lost(*meeting, AnalysisCalls::Kind::prompt, AnalysisCalls::Why::changed, promptID);
                else
                    AnalysisCalls::answered(*meeting, AnalysisCalls::Kind::prompt, promptID);
                context->save();
            } else {
                AnalysisCalls::noLongerAwaited(transcriptionID, AnalysisCalls::Kind::prompt, promptID);
            }
            // Looked up again: either may have been deleted meanwhile. A
            // result without its meeting would be shown nowhere, so it is
            // dropped; one whose prompt went keeps its text.
            if (auto meeting = (answer || unusable) ? context->find<Transcription>(transcriptionID) : nullptr) {
                // Remembered with the meeting, so the tab says it whenever it
                // is shown, until the prompt is answered again.
                QStringList charged = meeting->promptsAnsweredUnusable();
                const QString id = promptID.toString(QUuid::WithoutBraces);
                charged.removeAll(id);
                if (unusable) {
                    charged << id;
                    AppLogger::shared().warning(QStringLiteral("Prompt answer of '%1' charged but unusable: %2")
                                                    .arg(meeting->title(), answer.error().description()),
                        kLogSource);
                }
                bool changed = charged != meeting->promptsAnsweredUnusable();
                if (changed)
                    meeting->setPromptsAnsweredUnusable(charged);
                // An answer asked of what the meeting was before (transcribed
                // anew, its speakers named otherwise, another language) is
                // no result of what it holds now.
                ofMeetingBefore = answer && MeetingActionGate::analysisAsked(*meeting, MeetingAction::prompt) != asked;
                if (ofMeetingBefore) {
                    AppLogger::shared().warning(QStringLiteral("Prompt result not stored: '%1' changed while the prompt ran")
                                                    .arg(meeting->title()),
                        kLogSource);
                } else if (answer) {
                    auto prompt = context->find<CustomPrompt>(promptID);
                    context->insert(PromptResult::create(answer.value(), meeting.get(), prompt.get()));
                    changed = true;
                }
                if (changed)
                    context->save();
            }
            if (!self)
                return;
            // A result of the meeting before, or one that did not arrive, is
            // said by the note of lost calls, which outlives the tab.
            if (answer && !ofMeetingBefore)
                self->results_->reload();
            else if (!answer && !unusable && !lostBy)
                self->promptError_ = answer.error().description();
            self->isRunningPrompt_ = false;
            emit self->changed();
        });
}
