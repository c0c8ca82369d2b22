#include "presentation/RecordingTrims.h"

#include "models/Transcription.h"
#include "services/store/DatabaseService.h"

RecordingTrims& RecordingTrims::shared()
{
    static RecordingTrims instance;
    return instance;
}

void RecordingTrims::apply(Transcription& transcription, double seconds)
{
    const double before = transcription.duration();
    transcription.setDuration(seconds);
    // A job kept for the audio before the cut would transcribe the old length:
    // the trim of a meeting that keeps one started only once the user agreed
    // to let it go (see MeetingActionGate).
    transcription.setCloudJobId(std::nullopt);
    DatabaseService::shared().save();
    emit trimmed(transcription.id(), before, seconds);
}
