#pragma once

#include "services/audio/AudioInputDevice.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <optional>

class ClockTimer;
class QMediaDevices;

// The input devices for the picker, the chosen one (remembered under
// "lastSelectedDeviceUID") and the system default input, which follows the
// choice so that the recorder records from it.
class AudioDeviceManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<AudioInputDevice> availableDevices READ availableDevices NOTIFY availableDevicesChanged)
public:
    explicit AudioDeviceManager(QObject* parent = nullptr);

    static constexpr int kPollIntervalMs = 1000;

    QList<AudioInputDevice> availableDevices() const { return availableDevices_; }
    std::optional<AudioInputDevice> selectedDevice() const { return selectedDevice_; }
    // Callers that show a device without making it the default (the panel's
    // first-device fallback) set it directly.
    void setSelectedDevice(const std::optional<AudioInputDevice>& device);
    QString lastSelectedDeviceUID() const;
    bool isInitialized() const { return isInitialized_; }

    void initialize();
    void refreshDevices();
    void selectDevice(const AudioInputDevice& device);

signals:
    void availableDevicesChanged();
    void selectedDeviceChanged();

private:
    void restoreLastDevice();
    void setupDeviceChangeNotification();
    void devicesChanged();
    void deviceConnected();
    void deviceDisconnected();
    static QList<AudioInputDevice> listInputs();

    QMediaDevices* mediaDevices_ = nullptr;
    ClockTimer* pollTimer_ = nullptr;
    QSet<QString> knownIds_;
    QList<AudioInputDevice> availableDevices_;
    std::optional<AudioInputDevice> selectedDevice_;
    bool isInitialized_ = false;
};
