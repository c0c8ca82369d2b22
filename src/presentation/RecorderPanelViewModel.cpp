/*
 * Passes the recorder panel's buttons on to AppState and readies the microphone side when the
 * panel appears or the application becomes active. Recording, pausing and saving are carried out
 * by AppState, whose values are read afresh on each call, so nothing here has to be kept in step.
 * The way to the main window goes through the window registry instead, and the quality label is
 * built from the stored settings.
 */
#include "presentation/RecorderPanelViewModel.h"

#include "app/WindowIdentifiers.h"

#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "platform/ActivationPolicy.h"
#include "platform/AppLogger.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "platform/audio/MicrophonePermission.h"
#include "localization/LocalizationService.h"
#include "services/audio/AudioDeviceManager.h"
#include "services/audio/AudioRecorderService.h"

namespace {
constexpr auto kLogSource = "Halvora/RecorderView";
}

RecorderPanelViewModel::RecorderPanelViewModel(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
}

void RecorderPanelViewModel::appear()
{
    // Without access the device list is left untouched, so a later appearance can still do the
    // setup.
    if (!MicrophonePermission::isGranted())
        return;
    AudioDeviceManager& devices = state_.deviceManager();
    // A filled list means the devices were set up already: the panel then
    // leaves the choice alone, even when none is selected.
    if (!devices.availableDevices().isEmpty())
        return;
    devices.refreshDevices();
    // A device that is already selected after the refresh is kept. Otherwise the first in the list
    // is taken, and an empty list leaves the selection empty.
    if (!devices.selectedDevice()) {
        const QList<AudioInputDevice> list = devices.availableDevices();
        // Shown as chosen only: not made the default input, not remembered.
        devices.setSelectedDevice(list.isEmpty() ? std::nullopt : std::optional<AudioInputDevice>(list.first()));
    }
}

void RecorderPanelViewModel::applicationBecameActive()
{
    // Runs only while access is granted but AppState has not noted it yet, so coming back to the
    // application later does not initialize audio again.
    if (MicrophonePermission::isGranted() && !state_.micPermissionAuthorized())
        state_.initializeAudioAfterPermission();
}

void RecorderPanelViewModel::record() { state_.startRecording(); }

void RecorderPanelViewModel::togglePause()
{
    if (state_.isPaused())
        state_.resumeRecording();
    else
        state_.pauseRecording();
}

void RecorderPanelViewModel::stop() { state_.stopRecording(); }

void RecorderPanelViewModel::retrySave()
{
    // The old error is cleared before the sheet opens. Nothing is saved here; that is left to the
    // sheet.
    state_.setLastError(std::nullopt);
    state_.setShowReviewSheet(true);
}

void RecorderPanelViewModel::saveWavToDesktop() { state_.saveWavToDesktop(); }

void RecorderPanelViewModel::dismissSaveSuccess() { state_.setShowSaveSuccess(false); }

void RecorderPanelViewModel::showMainWindow()
{
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry& windows = WindowRegistry::shared();
    windows.activateApplication();
    // Returning after raising the existing window keeps a second main window from being opened.
    if (const auto main = windows.mainWindow()) {
        windows.bringToFront(main->handle);
        AppLogger::shared().info(QStringLiteral("Übersicht-Klick: existing window restored"), kLogSource);
        return;
    }
    windows.open(WindowIdentifiers::mainWindow);
    AppLogger::shared().info(QStringLiteral("Übersicht-Klick: openWindow(id:'main') fallback"), kLogSource);
}

std::optional<QString> RecorderPanelViewModel::recordRefusal() const { return state_.recordingRefusal(); }

QString RecorderPanelViewModel::audioQualityLabel() const
{
    const UserDefaults& defaults = UserDefaults::standard();
    return audioQualityLabel(defaults.string(SettingsKeys::audioBitrate), defaults.intValue(SettingsKeys::audioChannels));
}

QString RecorderPanelViewModel::audioQualityLabel(const std::optional<QString>& bitrate, std::optional<qint64> channels)
{
    // With nothing stored the label reads "64kbps · Stereo", as a missing channel count becomes 0,
    // which is not 1; "128k" with 1 channel gives "128kbps · Mono".
    return bitrate.value_or(QStringLiteral("64k")) + QStringLiteral("bps · ")
        + (channels.value_or(0) == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
}
