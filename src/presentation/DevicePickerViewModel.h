#pragma once

#include "presentation/InputDeviceListModel.h"

#include <QObject>

class AudioDeviceManager;
class AudioRecorderService;

// The microphone chooser: the devices, the chosen one, and the choice, which
// makes the device the system default input and reopens the level monitor on
// it. A running recording locks the choice.
class DevicePickerViewModel : public QObject {
    Q_OBJECT
public:
    DevicePickerViewModel(AudioDeviceManager& devices, AudioRecorderService& recorder, bool isRecording,
        QObject* parent = nullptr);

    InputDeviceListModel& model() { return model_; }
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool value);
    // The row of the chosen device in the menu, -1 when none is listed.
    int selectedRow() const;
    // The caption under the menu: the chosen device's name, empty without one.
    QString caption() const;

    void choose(const std::optional<AudioInputDevice>& device);

signals:
    void changed();

private:
    AudioDeviceManager& devices_;
    AudioRecorderService& recorder_;
    InputDeviceListModel model_;
    bool isRecording_;
};
