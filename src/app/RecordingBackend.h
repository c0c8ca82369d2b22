#pragma once

#include <QString>

#include <functional>

// What AppState needs of the recorder: record the system default input into a
// temporary WAV, pause and continue the same file, finish it, and run the level
// monitor while idle. Failures come back as the description shown to the user.
class RecordingBackend {
public:
    virtual ~RecordingBackend() = default;

    struct StopResult {
        QString wavPath;   // set on success
        QString error;     // set on failure
        // The start failed after all; that failure was reported on its own.
        bool neverStarted = false;
        bool ok() const { return error.isEmpty() && !wavPath.isEmpty(); }
    };

    // done gets an empty text on success, else the error's description. It
    // may run before startRecording returns or later, once the sound server
    // has answered; pause, resume and stop may come in between.
    using StartDone = std::function<void(const QString& error)>;
    virtual void startRecording(StartDone done) = 0;
    virtual void pauseRecording() = 0;
    virtual void resumeRecording() = 0;
    // done runs before stopRecording returns, or once a start still waiting
    // for the server has been answered.
    using StopDone = std::function<void(const StopResult& result)>;
    virtual void stopRecording(StopDone done) = 0;
    virtual void startMonitoring() = 0;
};
