#pragma once

#include "app/RecordingBackend.h"

#include <QObject>

#include <memory>

class QAudioSource;
class WavFileWriter;

// Records the system default input as 16-bit PCM at 44 100 Hz into
// "temp_recording_<UUID>.wav" in the data folder.
class DefaultInputRecorder final : public QObject, public RecordingBackend {
    Q_OBJECT
public:
    explicit DefaultInputRecorder(QObject* parent = nullptr);
    ~DefaultInputRecorder() override;

    QString startRecording() override;
    void pauseRecording() override;
    void resumeRecording() override;
    StopResult stopRecording() override;
    void startMonitoring() override { }

    QString currentPath() const;

private:
    QAudioSource* source_ = nullptr;
    WavFileWriter* writer_ = nullptr;
};
