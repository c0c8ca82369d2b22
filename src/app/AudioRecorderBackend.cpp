#include "app/AudioRecorderBackend.h"

#include "services/audio/AudioRecorderService.h"

void AudioRecorderBackend::startRecording(StartDone done)
{
    // No device: the recorder takes whatever the system default input is.
    recorder_.startRecording(std::nullopt, [done](const std::optional<RecorderError>& error) {
        done(error ? error->description() : QString());
    });
}

void AudioRecorderBackend::pauseRecording() { recorder_.pauseRecording(); }

void AudioRecorderBackend::resumeRecording() { recorder_.resumeRecording(); }

void AudioRecorderBackend::stopRecording(StopDone done)
{
    recorder_.stopRecording([done](const AudioRecorderService::StopOutcome& outcome) {
        StopResult result;
        result.neverStarted = outcome.neverStarted;
        if (outcome.path)
            result.wavPath = *outcome.path;
        else
            result.error = outcome.error.description();
        done(result);
    });
}

void AudioRecorderBackend::startMonitoring() { recorder_.startMonitoring(); }
