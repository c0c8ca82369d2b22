#pragma once

#include <QWidget>

class AudioDeviceManager;
class AudioRecorderService;
class DevicePickerViewModel;
class KitLabel;
class QComboBox;

// The microphone chooser of the recorder panel: a heading, the device menu
// (locked during a recording) and the chosen device's name under it.
class DevicePickerView : public QWidget {
    Q_OBJECT
public:
    DevicePickerView(AudioDeviceManager& deviceManager, AudioRecorderService& audioRecorder, bool isRecording,
        QWidget* parent = nullptr);

    void setIsRecording(bool value);

private:
    void refresh();

    DevicePickerViewModel* viewModel_ = nullptr;
    QComboBox* picker_ = nullptr;
    KitLabel* caption_ = nullptr;
    bool syncing_ = false;
};
