#pragma once

#include "app/RecordingBackend.h"

class AudioRecorderService;

// The recorder service seen through the recording backend.
class AudioRecorderBackend final : public RecordingBackend {
public:
    explicit AudioRecorderBackend(AudioRecorderService& recorder)
        : recorder_(recorder)
    {
    }

    void startRecording(StartDone done) override;
    void pauseRecording() override;
    void resumeRecording() override;
    void stopRecording(StopDone done) override;
    void startMonitoring() override;

private:
    AudioRecorderService& recorder_;
};
