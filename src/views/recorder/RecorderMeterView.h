#pragma once

#include <QWidget>

class AudioRecorderService;
class KitLabel;
class WaveformView;

// The level meter of the recorder panel: the bars and, while the monitor
// failed, its error. The only part of the panel that follows the 50 ms level,
// and what keeps the idle monitor running: it runs while a meter is on screen.
class RecorderMeterView : public QWidget {
    Q_OBJECT
public:
    RecorderMeterView(AudioRecorderService& audioRecorder, bool isRecording, QWidget* parent = nullptr);

    void setIsRecording(bool value);
    // The panel says the monitor's failure itself when it is the reason
    // nothing can be recorded; the meter then keeps quiet about it.
    void setErrorSaidElsewhere(bool value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateMode();
    void updateError();

    AudioRecorderService& audioRecorder_;
    bool isRecording_;
    WaveformView* waveform_ = nullptr;
    KitLabel* error_ = nullptr;
    bool errorSaidElsewhere_ = false;
};
