// The workshop flags of a meeting: kept apart from the recording and save
// flow of AppState because they only touch a stored meeting.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/DatabaseService.h"

void AppState::convertToWorkshop(const std::shared_ptr<Transcription>& transcription, bool openWorkshop)
{
    if (!transcription)
        return;
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, *transcription))
        return tellRefusal(*refusal);
    transcription->setIsWorkshopMode(true);
    transcription->setAutoDetectSpeakers(openWorkshop);
    if (transcription->status() == TranscriptionStatus::complete)
        transcription->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    DatabaseService::shared().save();
    setSpeakerAssignmentTranscription(transcription);
}

void AppState::revertWorkshop(Transcription& transcription)
{
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, transcription))
        return tellRefusal(*refusal);
    transcription.setIsWorkshopMode(false);
    transcription.setAutoDetectSpeakers(false);
    DatabaseService::shared().save();
}

void AppState::transcribeAsWorkshop(
    const std::shared_ptr<Transcription>& transcription, bool openWorkshop, bool newJobAccepted, std::function<void()> decided)
{
    if (!transcription)
        return;
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::transcribeAsWorkshop, *transcription, newJobAccepted)) {
        tellRefusal(*refusal);
        if (decided)
            decided();
        return;
    }
    transcription->setIsWorkshopMode(true);
    transcription->setAutoDetectSpeakers(openWorkshop);
    // Other speaker settings ask for a new job: a kept one would answer with the old ones.
    transcription->setCloudJobId(std::nullopt);
    transcription->setCloudStartUnanswered(false);
    acceptAudioAsItIs(*transcription);
    DatabaseService::shared().save();
    // A job of the plain settings that answers late is not this run's.
    pipeline_->retryTranscription(transcription, std::move(decided), KeptJobAnswer::startNew);
}

void AppState::transcribeAnswered(
    const std::shared_ptr<Transcription>& transcription, KeptJobAnswer answer, std::function<void()> decided)
{
    if (!transcription)
        return;
    // The question was asked of the meeting as it was when the box opened: a
    // start that answered while it stood open named a job that fits, and a
    // new one would be the same transcript paid twice.
    if (answer == KeptJobAnswer::startNew && MeetingActionGate::continuesKeptJob(*transcription, std::nullopt)) {
        AppLogger::shared().info(QStringLiteral("A new job was asked for while the start was out; the job it answered with "
                                                "fits the meeting and is continued"),
            "Halvora/AppState");
        answer = KeptJobAnswer::continueIt;
    }
    if (answer == KeptJobAnswer::startNew) {
        if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::transcribe, *transcription, true)) {
            tellRefusal(*refusal);
            if (decided)
                decided();
            return;
        }
        // The job it had may still run and be charged; the user chose a new one beside it.
        if (transcription->cloudJobId())
            AppLogger::shared().info(QStringLiteral("The kept job %1 is let go for a new one the user asked for")
                                         .arg(*transcription->cloudJobId()),
                "Halvora/AppState");
        transcription->setCloudJobId(std::nullopt);
        transcription->setCloudJobSetUp(std::nullopt);
        transcription->setCloudStartUnanswered(false);
        acceptAudioAsItIs(*transcription);
        DatabaseService::shared().save();
    }
    pipeline_->retryTranscription(transcription, std::move(decided), answer);
}

void AppState::acceptAudioAsItIs(Transcription& transcription)
{
    if (!transcription.audioDiffers())
        return;
    // The user answered the gate's question: the file that stands there now
    // is the meeting's audio, measured and noted anew before its upload.
    AppLogger::shared().info(QStringLiteral("The file at the meeting's path is taken as its audio"), "Halvora/AppState");
    transcription.setAudioDiffers(false);
    transcription.setAudioIdentity(std::nullopt);
    transcription.setDuration(0);
}

void AppState::tellRefusal(const QString& reason)
{
    AppLogger::shared().warning(QStringLiteral("Refused: ") + reason, "Halvora/AppState");
    setLastError(reason);
    presentUserError(reason);
}

bool AppState::isWorkshopConvertible(const Transcription& transcription)
{
    const TranscriptionStatus status = transcription.status();
    return (status == TranscriptionStatus::complete || status == TranscriptionStatus::needsSpeakerAssignment)
        && !transcription.detectedSpeakers().isEmpty();
}

bool AppState::isWorkshopRetranscribable(const Transcription& transcription)
{
    // A stored text that names no status reads as failed.
    return transcription.status() == TranscriptionStatus::failed;
}
