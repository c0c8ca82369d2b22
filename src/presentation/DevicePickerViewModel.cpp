/*
 * Keeps the microphone menu in step with the device manager and passes the user's choice on to it.
 * Device changes refresh the list before changed() goes out, so listeners that then ask for the
 * selected row search the new list.
 */
#include "presentation/DevicePickerViewModel.h"

#include "services/audio/AudioDeviceManager.h"
#include "services/audio/AudioRecorderService.h"

DevicePickerViewModel::DevicePickerViewModel(
    AudioDeviceManager& devices, AudioRecorderService& recorder, bool isRecording, QObject* parent)
    : QObject(parent)
    , devices_(devices)
    , recorder_(recorder)
    , isRecording_(isRecording)
{
    // Filled once by hand, since the signal reports later changes only.
    model_.setDevices(devices_.availableDevices());
    connect(&devices_, &AudioDeviceManager::availableDevicesChanged, this, [this] {
        model_.setDevices(devices_.availableDevices());
        emit changed();
    });
    connect(&devices_, &AudioDeviceManager::selectedDeviceChanged, this, &DevicePickerViewModel::changed);
}

void DevicePickerViewModel::setIsRecording(bool value)
{
    if (isRecording_ == value)
        return;
    isRecording_ = value;
    emit changed();
}

int DevicePickerViewModel::selectedRow() const
{
    return model_.rowOf(devices_.selectedDevice());
}

QString DevicePickerViewModel::caption() const
{
    const auto d = devices_.selectedDevice();
    return d ? d->name : QString();
}

void DevicePickerViewModel::choose(const std::optional<AudioInputDevice>& device)
{
    // An empty choice keeps the current device.
    if (!device)
        return;
    devices_.selectDevice(*device);
    // The recorder always records the default input; the monitor follows it
    // only when reopened. During a recording the capture is left alone.
    if (isRecording_)
        return;
    // Stopped before it is started, so that the monitor reopens on the device just selected.
    recorder_.stopMonitoring();
    recorder_.startMonitoring();
}
