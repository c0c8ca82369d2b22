#pragma once

#include <QWidget>

class AudioRecorderService;
class KitLabel;
class WaveformView;

// The level meter of the recorder panel: the bars and, while the monitor
// failed, its error. The only part of the panel that follows the 50 ms level.
class RecorderMeterView : public QWidget {
    Q_OBJECT
public:
    RecorderMeterView(AudioRecorderService& audioRecorder, bool isRecording, QWidget* parent = nullptr);

    void setIsRecording(bool value);

private:
    void updateMode();

    AudioRecorderService& audioRecorder_;
    bool isRecording_;
    WaveformView* waveform_ = nullptr;
    KitLabel* error_ = nullptr;
};
