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
    DatabaseService::shared().save();
    emit trimmed(transcription.id(), before, seconds);
}
