#pragma once

#include "services/audio/RecorderError.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class AudioCapture;
class ClockTimer;
class LevelMonitor;

// Records a meeting from the default input into "temp_recording_<UUID>.wav" in
// the data folder and, while no recording runs, keeps a level monitor going for
// the recorder panel's meter. The monitor listens to the live capture on a
// thread of its own and writes no file; it reports as monitoring once the
// sound server has started its stream.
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
    // Empty when the last monitor start succeeded.
    QString monitoringError() const { return monitoringError_; }
    QString currentRecordingURL() const { return currentRecordingURL_; }
    QString tempDirectory() const { return tempDirectory_; }
    bool isRecordingActive() const;

    static constexpr float smoothingFactor = 0.6f;
    static constexpr int meterIntervalMs = 50;

    void startMonitoring();
    void stopMonitoring();
    // deviceID: a source name made the system default input before the capture
    // starts; nothing leaves the default as it is.
    std::optional<RecorderError> startRecording(const std::optional<QString>& deviceID = std::nullopt);
    void pauseRecording();
    void resumeRecording();
    // The finished file, or nothing with the error set.
    std::optional<QString> stopRecording(RecorderError* error = nullptr);

    // The recording's channel count from "audio.channels": below 1 means 2.
    static int recordingChannels();
    // One meter step: the smoothing applied to a reading in dBFS.
    static float smoothed(float previous, float powerDb);

    AudioCapture* activeCapture() const;

    // Beside a recording that ended through a failure: "<file>.broken". The
    // recovery offers such a file whatever its size.
    static QString brokenMarker(const QString& wavPath);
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
    void startMeteringTimer(AudioCapture* capture);
    void tick();
    void setAudioLevel(float level);
    void setMonitoringError(const QString& error);
    void interrupt(const char* text);
    QString monitorFile() const;

    std::unique_ptr<AudioCapture> audioRecorder_;
    std::unique_ptr<LevelMonitor> monitor_;
    QPointer<AudioCapture> metered_;
    ClockTimer* meteringTimer_ = nullptr;
    QString currentRecordingURL_;
    QString tempDirectory_;
    QString monitoringError_;
    bool isMonitoring_ = false;
    float audioLevel_ = 0;
    float smoothedLevel_ = 0;
};
