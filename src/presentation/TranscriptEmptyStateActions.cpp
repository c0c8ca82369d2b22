/*
 * Decides what the transcript tab offers while a meeting has no transcript, and carries the user's
 * choice to AppState. The static rules work on plain inputs, while their members without arguments
 * fill in the live state of the meeting, the pipeline and the gate. A start passes a login check
 * first; open questions and dialogs go out as signals, and the answer comes back through
 * transcribeAnswered() or startWorkshop().
 */
#include "presentation/TranscriptEmptyStateActions.h"

#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/RecordingTrims.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"

TranscriptEmptyStateActions::TranscriptEmptyStateActions(std::shared_ptr<Transcription> transcription, AppState& appState,
    QObject* parent)
    : QObject(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
{
    // Waiting in the queue is one input of showsRow(), so a change there is passed on for the row
    // to be asked again.
    connect(&appState_.pipeline().transcriptions(), &TranscriptionQueue::waitingChanged, this,
        &TranscriptEmptyStateActions::changed);
}

bool TranscriptEmptyStateActions::showsRow(const Transcription& t, bool isTranscribing, bool waitsInPipeline)
{
    return t.audioURL().has_value() && !isTranscribing && !waitsInPipeline && !t.transcriptUnreadable();
}

TranscriptEmptyStateActions::Buttons TranscriptEmptyStateActions::buttons(const Transcription& t, bool fileExists,
    const std::optional<QString>& paidStepRefusal, const std::optional<QString>& trimRefusal)
{
    // A refusal does not clear its button: transcribeNow stays true and the reason travels beside
    // it. Trimming and excerpts both need the recording file, so without it only the transcription
    // buttons can remain.
    Buttons b;
    b.paidStepRefusal = paidStepRefusal;
    b.trimRefusal = trimRefusal;
    b.transcribeNow = true;
    b.asWorkshop = AppState::isWorkshopRetranscribable(t);
    b.trimFirst = fileExists;
    b.excerpt = fileExists;
    return b;
}

TranscriptEmptyStateActions::Buttons TranscriptEmptyStateActions::buttons() const
{
    // Asked afresh on every call, nothing is cached. The refusal for the transcribe action stands
    // for both paid buttons.
    return buttons(*transcription_, DetailToolbarModel::recordingExists(*transcription_),
        MeetingActionGate::now(MeetingAction::transcribe, *transcription_).refusal,
        MeetingActionGate::now(MeetingAction::trim, *transcription_).refusal);
}

bool TranscriptEmptyStateActions::showsRow() const
{
    return showsRow(*transcription_, appState_.isTranscribing(), appState_.pipeline().transcriptions().isWaiting(transcription_->id()));
}

void TranscriptEmptyStateActions::transcribeNow()
{
    // Login comes before the gate's question, and each early return means that nothing has
    // started. After the question, transcribeAnswered() goes straight to AppState without passing
    // through here again.
    if (!CloudAuthService::shared().isLoggedIn())
        return emit loginSheetRequested();
    if (keptJobQuestion())
        return emit keptJobQuestionRequested();
    appState_.transcribeExisting(transcription_);
}

void TranscriptEmptyStateActions::transcribeAnswered(KeptJobAnswer answer) { appState_.transcribeAnswered(transcription_, answer); }

std::optional<QString> TranscriptEmptyStateActions::keptJobQuestion() const
{
    return MeetingActionGate::now(MeetingAction::transcribe, *transcription_).question;
}

void TranscriptEmptyStateActions::transcribeAsWorkshop()
{
    // The gate's question is not put here: the dialog gets it from newJobQuestion() and reports
    // through `asked` whether it did.
    if (!CloudAuthService::shared().isLoggedIn())
        return emit loginSheetRequested();
    emit workshopDialogRequested();
}

std::optional<QString> TranscriptEmptyStateActions::newJobQuestion() const
{
    return MeetingActionGate::now(MeetingAction::transcribeAsWorkshop, *transcription_).question;
}

void TranscriptEmptyStateActions::startWorkshop(bool openWorkshop, bool asked)
{
    appState_.transcribeAsWorkshop(transcription_, openWorkshop, asked);
}

void TranscriptEmptyStateActions::trimmedInPlace(const QString& staged, double seconds)
{
    // A trim that cannot be stored with its record leaves both as they were.
    if (RecordingTrims::shared().apply(*transcription_, staged, seconds))
        appState_.presentUserError(
            L10n::trimFailed(localized("Die Änderung konnte nicht gespeichert werden; die Aufnahme bleibt, wie sie war.")));
}

QString TranscriptEmptyStateActions::excerptTitle() const
{
    // With the German text, a meeting "Planung" proposes "Planung (Ausschnitt)".
    return transcription_->title() + QLatin1Char(' ') + localized("(Ausschnitt)");
}

QString TranscriptEmptyStateActions::excerptLanguage() const { return transcription_->language(); }
