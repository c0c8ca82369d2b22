/*
 * Swaps in a trimmed recording and announces it, through one shared instance that screens can
 * connect to.
 */
#include "presentation/RecordingTrims.h"

#include "models/Transcription.h"
#include "services/audio/MeetingAudio.h"

RecordingTrims& RecordingTrims::shared()
{
    static RecordingTrims instance;
    return instance;
}

std::optional<QString> RecordingTrims::apply(Transcription& transcription, const QString& staged, double seconds)
{
    // Read before the replacement, which writes the new length; a failure returns early, so no
    // trim is announced.
    const double before = transcription.duration();
    if (auto failed = MeetingAudio::replace(transcription, staged, seconds))
        return failed;
    announce(transcription.id(), before, seconds);
    return std::nullopt;
}

void RecordingTrims::announce(const QUuid& transcriptionID, double before, double after)
{
    emit trimmed(transcriptionID, before, after);
}
