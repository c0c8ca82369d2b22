#pragma once

#include "app/AppState.h"
#include "services/audio/AudioRecorderService.h"
#include "support/TestEnvironment.h"

// Starts a recording on the test sound server and waits until the server has
// opened its stream, so a stop right after hands the WAV on before it returns.
inline bool startRecordingAndWaitForStream(AppState& state)
{
    state.startRecording();
    return TestEnvironment::waitUntil([&] { return state.audioRecorder().isCapturing() || !state.isRecording(); }) && state.isRecording();
}
