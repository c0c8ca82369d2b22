#pragma once

#include <QString>

// What AppState needs of the recorder: record the system default input into a
// temporary WAV, pause and continue the same file, finish it, and run the level
// monitor while idle. Failures come back as the description shown to the user.
class RecordingBackend {
public:
    virtual ~RecordingBackend() = default;

    struct StopResult {
        QString wavPath;   // set on success
        QString error;     // set on failure
        bool ok() const { return error.isEmpty() && !wavPath.isEmpty(); }
    };

    // Empty on success, else the error's description.
    virtual QString startRecording() = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    virtual StopResult stopRecording() = 0;
    virtual void startMonitoring() = 0;
};
