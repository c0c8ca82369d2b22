#pragma once

#include "services/audio/RecorderError.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioCapture;
class CaptureThread;
class ClockTimer;

// Records a meeting from the default input into "temp_recording_<UUID>.wav" in
// the data folder and, while no recording runs, keeps a level monitor going for
// the recorder panel's meter, but only while a view that shows the level is
// on screen: reading the input ten times a second costs a core's share for nothing
// while only the library is open. Both run their capture on a thread of their own,
// so the caller never waits for the sound server to start a stream; the
// monitor writes no file and reports as monitoring once its stream runs.
class AudioRecorderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QString monitoringError READ monitoringError NOTIFY monitoringErrorChanged)
public:
    explicit AudioRecorderService(QObject* parent = nullptr);
    ~AudioRecorderService() override;

    bool isMonitoring() const { return isMonitoring_; }
    float audioLevel() const { return audioLevel_; }
    // Why the last monitor start failed, in the user's words (the cause
    // alone: the panel shows it as the reason nothing can be recorded);
    // empty when it succeeded.
    QString monitoringError() const { return monitoringError_; }
    // The last monitor start found no sound server at all. Qt keeps the
    // inputs it once listed after the server has gone, so this, not that
    // list, says that nothing can be recorded.
    bool soundServerMissing() const { return soundServerMissing_; }
    QString currentRecordingURL() const { return currentRecordingURL_; }
    QString tempDirectory() const { return tempDirectory_; }
    bool isRecordingActive() const;
    // Whether the running recording's stream is open: the server has answered.
    bool isCapturing() const;
    // Frames of the running recording so far, as its capture last reported.
    qint64 framesWritten() const;
    qint64 framesCaptured() const;

    static constexpr float smoothingFactor = 0.6f;
    // The meter ticks on the clock's frames, ten times a second, as the
    // capture delivers; each tick takes the two 50 ms steps the level has
    // always moved in, so it rises, falls and scrolls at its old pace.
    static constexpr int meterIntervalMs = 100;
    static constexpr int meterStepsPerTick = 2;
    // A running recording whose input delivers nothing for this long has lost
    // it: the sound server went away or froze without saying so. Well above
    // the few hundred milliseconds a server takes between two deliveries.
    static constexpr qint64 inputSilenceLimitMs = 6000;

    // The owner wants the idle monitor (between recordings) or not (a
    // recording is about to start). It opens its stream only while a level
    // view is shown.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitorWanted() const { return monitorWanted_; }
    // A view that shows the level came on screen or left it; the monitor runs
    // while at least one is shown. A view destroyed while shown counts as gone.
    void setLevelShown(const QObject* view, bool shown);
    // deviceID: a source name made the system default input before the capture
    // starts; nothing leaves the default as it is. Returns at once; done
    // learns how the start went (no error: the stream runs) once the server
    // has answered. Pause, resume and stop may come before that.
    using StartDone = std::function<void(const std::optional<RecorderError>& error)>;
    void startRecording(const std::optional<QString>& deviceID, StartDone done);
    void pauseRecording();
    void resumeRecording();
    // The finished file, or nothing with the error set. Runs before stop
    // returns, unless the start is still waiting for the server: then once
    // that has answered, and with neverStarted set should the start fail.
    struct StopOutcome {
        std::optional<QString> path;
        RecorderError error {RecorderError::Case::noActiveRecording};
        bool neverStarted = false;
    };
    using StopDone = std::function<void(const StopOutcome& outcome)>;
    void stopRecording(StopDone done);

    // How captures open their stream; tests put a slow or failing server here.
    using CaptureOpener = std::function<bool(AudioCapture&, const QString& filePath, int channels, QString* germanError)>;
    void setCaptureOpener(CaptureOpener opener) { opener_ = std::move(opener); }

    // The recording's channel count from "audio.channels": below 1 means 2.
    static int recordingChannels();
    // One meter step: the smoothing applied to a reading in dBFS.
    static float smoothed(float previous, float powerDb);

    // Beside a recording that ended through a failure: "<file>.broken". The
    // recovery offers such a file whatever its size.
    static QString brokenMarker(const QString& wavPath);
    // Beside a whole recording that waits for its save (in the save form, or
    // while its MP3 is written): "<file>.unsaved". Should the program end
    // before the MP3 is whole, the next start offers it at once.
    static QString unsavedMarker(const QString& wavPath);
    static void markUnsaved(const QString& wavPath);
    // Texts for the user when a recording had to end (German source texts).
    static const char* const writeFailedText;
    static const char* const inputLostText;

signals:
    // The running recording cannot go on: the file takes no more data, or the
    // input stream ended. What was written stays complete; the owner stops
    // the recording through its normal stop and shows the text.
    void recordingInterrupted(const QString& germanText);
    void isMonitoringChanged();
    void audioLevelChanged();
    void monitoringErrorChanged();

private:
    void openMonitor();
    void closeMonitor();
    void startMeteringTimer(CaptureThread* capture);
    void tick();
    // The meter's steps of one tick for a reading in dBFS.
    void step(float powerDb);
    void watchInput(CaptureThread* capture);
    void setAudioLevel(float level);
    void setMonitoringError(const QString& error);
    void interrupt(CaptureThread* capture, const char* text);
    QString monitorFile() const;

    std::unique_ptr<CaptureThread> audioRecorder_;
    // Recordings stopped while their start still waited for the server; each
    // goes once it has ended.
    std::vector<std::unique_ptr<CaptureThread>> ending_;
    std::unique_ptr<CaptureThread> monitor_;
    QPointer<CaptureThread> metered_;
    CaptureOpener opener_;
    ClockTimer* meteringTimer_ = nullptr;
    QString currentRecordingURL_;
    QString tempDirectory_;
    QString monitoringError_;
    bool soundServerMissing_ = false;
    bool isMonitoring_ = false;
    bool monitorWanted_ = false;
    std::vector<const QObject*> levelViews_;
    float audioLevel_ = 0;
    float smoothedLevel_ = 0;
    // The recording's frames at the last tick and how long, in meter ticks
    // of the clock, they have not grown while the recording ran.
    qint64 watchedFrames_ = -1;
    qint64 silentMs_ = 0;
};
