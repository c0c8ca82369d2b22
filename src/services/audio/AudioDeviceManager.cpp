#include "services/audio/AudioDeviceManager.h"
#include "core/SettingsKeys.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/audio/PulseDefaultSource.h"

#include <QMediaDevices>

namespace {
const QString kLastSelectedKey = SettingsKeys::lastSelectedDeviceUID;

// A sink's monitor is the sound being played, not an input a person speaks into.
bool isMonitor(const QAudioDevice& d) { return QString::fromUtf8(d.id()).endsWith(QLatin1String(".monitor")); }
}

AudioDeviceManager::AudioDeviceManager(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<AudioInputDevice>();
    setupDeviceChangeNotification();
}

QString AudioDeviceManager::lastSelectedDeviceUID() const
{
    return UserDefaults::standard().stringOr(kLastSelectedKey, QString());
}

void AudioDeviceManager::setSelectedDevice(const std::optional<AudioInputDevice>& device)
{
    selectedDevice_ = device;
    emit selectedDeviceChanged();
}

void AudioDeviceManager::initialize()
{
    if (isInitialized_)
        return;
    isInitialized_ = true;
    refreshDevices();
    restoreLastDevice();
}

QList<AudioInputDevice> AudioDeviceManager::listInputs()
{
    QList<AudioInputDevice> list;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        if (!isMonitor(d))
            list << AudioInputDevice::from(d);
    }
    return list;
}

void AudioDeviceManager::refreshDevices()
{
    availableDevices_ = listInputs();
    // What is listed is what a later change is told against: Qt's list may
    // already hold an input whose notice is still on its way, and that
    // notice may come only after the input went again. Told against an
    // older set, both look like no change and the gone input stays listed.
    knownIds_.clear();
    for (const AudioInputDevice& d : std::as_const(availableDevices_))
        knownIds_.insert(d.uniqueID);
    if (availableDevices_.isEmpty()) {
        const QAudioDevice fallback = QMediaDevices::defaultAudioInput();
        if (!fallback.isNull() && !isMonitor(fallback))
            availableDevices_ << AudioInputDevice::from(fallback);
    }
    emit availableDevicesChanged();
}

void AudioDeviceManager::selectDevice(const AudioInputDevice& device)
{
    setSelectedDevice(device);
    UserDefaults::standard().setString(kLastSelectedKey, device.uniqueID);
    // A source the server does not know leaves the default input unchanged;
    // the choice is still shown and remembered.
    PulseDefaultSource::set(device.uniqueID);
}

void AudioDeviceManager::restoreLastDevice()
{
    const QString last = lastSelectedDeviceUID();
    if (!last.isEmpty()) {
        for (const AudioInputDevice& d : availableDevices_) {
            if (d.uniqueID == last) {
                selectDevice(d);
                return;
            }
        }
    }
    if (availableDevices_.isEmpty())
        return;
    // With nothing remembered, the "first" input is the desktop's current
    // default: the server lists sources in no meaningful order, and picking
    // another one would switch the whole desktop's input at the first start.
    const QString systemDefault = PulseDefaultSource::name();
    for (const AudioInputDevice& d : availableDevices_) {
        if (!systemDefault.isEmpty() && d.uniqueID == systemDefault) {
            // Already the server's default: a second connection to set it again changes nothing.
            setSelectedDevice(d);
            UserDefaults::standard().setString(kLastSelectedKey, d.uniqueID);
            return;
        }
    }
    selectDevice(availableDevices_.first());
}

void AudioDeviceManager::setupDeviceChangeNotification()
{
    mediaDevices_ = new QMediaDevices(this);
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        if (!isMonitor(d))
            knownIds_.insert(QString::fromUtf8(d.id()));
    }
    connect(mediaDevices_, &QMediaDevices::audioInputsChanged, this, &AudioDeviceManager::devicesChanged);
    // Qt's PulseAudio backend keeps its list current but does not always emit
    // audioInputsChanged; a light poll of that list catches what it misses.
    pollTimer_ = new ClockTimer(this);
    connect(pollTimer_, &ClockTimer::timeout, this, &AudioDeviceManager::devicesChanged);
    pollTimer_->start(kPollIntervalMs);
}

void AudioDeviceManager::devicesChanged()
{
    QSet<QString> now;
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
        if (!isMonitor(d))
            now.insert(QString::fromUtf8(d.id()));
    }
    if (now == knownIds_)
        return;
    const bool connected = !(now - knownIds_).isEmpty();
    const bool disconnected = !(knownIds_ - now).isEmpty();
    knownIds_ = now;
    if (disconnected)
        deviceDisconnected();
    if (connected)
        deviceConnected();
}

void AudioDeviceManager::deviceConnected()
{
    if (!isInitialized_)
        return;
    refreshDevices();
}

void AudioDeviceManager::deviceDisconnected()
{
    if (!isInitialized_)
        return;
    refreshDevices();
    const bool selectionGone = !selectedDevice_ || !availableDevices_.contains(*selectedDevice_);
    if (selectionGone && !availableDevices_.isEmpty())
        selectDevice(availableDevices_.first());
}
