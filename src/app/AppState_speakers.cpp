// Where the transcription job hands over to the speaker and estimate services.

#include "app/AppState.h"

#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "services/speakers/SpeakerPreAssignment.h"
#include "services/pricing/TranscriptionEtaEstimator.h"
#include "services/cloud/TranscriptionResult.h"

std::optional<double> AppState::estimateTranscriptionSeconds(double audioSeconds) const
{
    return TranscriptionEtaEstimator::estimatedTotalDuration(audioSeconds);
}

void AppState::recordTranscriptionThroughput(double audioSeconds, double wallClockSeconds)
{
    TranscriptionEtaEstimator::recordThroughput(audioSeconds, wallClockSeconds);
}

bool AppState::runSpeakerPreAssignment(Transcription& record, const TranscriptionResult& result)
{
    SpeakerPreAssignment::prefillSpeakerMappings(record, result.detectedSpeakers,
        result.speakerMapping.value_or(QHash<QString, QString>()), DatabaseService::shared().modelContext());
    return SpeakerPreAssignment::crossCheckSpeakerSwap(record);
}

void AppState::confirmSpeakersAutomatically(Transcription& record)
{
    SpeakerConfirmationService::confirm(record, speakerConfirmationTicker(), this);
}
