#pragma once

#include "app/RecordingBackend.h"

// A recorder that starts without a sound server and has no file to hand back
// on stop; it counts how often the level monitor was (re)started.
class IdleRecorder final : public RecordingBackend {
public:
    void startRecording(StartDone done) override { done({}); }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording(StopDone done) override { done({QString(), QStringLiteral("none")}); }
    void startMonitoring() override { ++monitorStarts; }
    int monitorStarts = 0;
};
