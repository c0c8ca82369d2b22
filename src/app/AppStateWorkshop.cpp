// The workshop flags of a meeting: kept apart from the recording and save
// flow of AppState because they only touch a stored meeting.
#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "services/store/DatabaseService.h"

void AppState::convertToWorkshop(const std::shared_ptr<Transcription>& transcription, bool openWorkshop)
{
    if (!transcription)
        return;
    transcription->setIsWorkshopMode(true);
    transcription->setAutoDetectSpeakers(openWorkshop);
    if (transcription->status() == TranscriptionStatus::complete)
        transcription->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    DatabaseService::shared().save();
    setSpeakerAssignmentTranscription(transcription);
}

void AppState::revertWorkshop(Transcription& transcription)
{
    transcription.setIsWorkshopMode(false);
    transcription.setAutoDetectSpeakers(false);
    DatabaseService::shared().save();
}

void AppState::armWorkshopForTranscription(Transcription& transcription, bool openWorkshop)
{
    transcription.setIsWorkshopMode(true);
    transcription.setAutoDetectSpeakers(openWorkshop);
    // Other speaker settings ask for a new job: a kept one would answer with the old ones.
    transcription.setCloudJobId(std::nullopt);
    DatabaseService::shared().save();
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

std::optional<QString> AppState::newJobQuestion(const Transcription& transcription)
{
    if (!transcription.cloudJobId())
        return std::nullopt;
    return localized("Die letzte Transkription dieses Meetings läuft vielleicht noch. „Erneut versuchen“ setzt sie fort; "
                     "als Workshop beginnt eine neue, die zusätzlich berechnet wird.");
}
