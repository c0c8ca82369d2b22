#include "app/AudioRecorderBackend.h"

#include "services/audio/AudioRecorderService.h"

QString AudioRecorderBackend::startRecording()
{
    // No device: the recorder takes whatever the system default input is.
    if (const auto error = recorder_.startRecording(std::nullopt))
        return error->description();
    return QString();
}

void AudioRecorderBackend::pauseRecording() { recorder_.pauseRecording(); }

void AudioRecorderBackend::resumeRecording() { recorder_.resumeRecording(); }

RecordingBackend::StopResult AudioRecorderBackend::stopRecording()
{
    StopResult result;
    RecorderError error(RecorderError::Case::noActiveRecording);
    if (const auto path = recorder_.stopRecording(&error))
        result.wavPath = *path;
    else
        result.error = error.description();
    return result;
}

void AudioRecorderBackend::startMonitoring() { recorder_.startMonitoring(); }
