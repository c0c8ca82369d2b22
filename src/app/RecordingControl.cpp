/*
 * Drives one recording from click to save sheet, moving AppState's published flags, clock, sleep
 * inhibitor and last error along with the recording backend. A start shows as recording as soon as
 * the backend call returns without a failure, and a failure answered later takes that back. Each
 * stop, whether asked for by the user, by sleep or by an interruption, runs through the same path
 * and ends in finishStop, which stores the pending file and asks for the review sheet. Backend
 * answers may arrive inside the call or after it, so the state is ordered to be right in both
 * cases.
 */
#include "app/RecordingControl.h"

#include "app/AppState.h"
#include "app/RecordingClock.h"
#include "core/UiText.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/ActivationPolicy.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/SleepWatcher.h"
#include "platform/WindowRegistry.h"
#include "services/audio/AudioDeviceManager.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/SoundEffectsService.h"

#include <QFileInfo>
#include <QPointer>

#include <memory>
#include <utility>

namespace {
constexpr auto kLogSource = "Halvora/AppState";

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}

RecordingControl::RecordingControl(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
}

std::optional<QString> RecordingControl::refusal() const
{
    // A recording already running is not refused, even when its input has disappeared from the
    // device list meanwhile.
    if (state_.isRecording())
        return std::nullopt;
    const AudioRecorderService& recorder = state_.audioRecorder();
    const bool noInput = state_.deviceManager().availableDevices().isEmpty();
    if (!recorder.soundServerMissing() && !noInput)
        return std::nullopt;
    // The recorder's own error names the cause more closely; the general text serves only when
    // that error is empty.
    const QString cause = recorder.monitoringError();
    if (!cause.isEmpty())
        return cause;
    return localized("Kein Audio-Eingang gefunden. Schließe ein Mikrofon an oder prüfe die Toneinstellungen des Systems.");
}

void RecordingControl::start()
{
    if (state_.isRecording())
        return;
    if (!state_.micPermissionAuthorized()) {
        state_.setLastError(localized("Mikrofon-Zugriff fehlt"));
        return;
    }
    // The recorder panel says the reason where RECORD stands; a failed start
    // saying it a second time would only repeat it.
    if (const std::optional<QString> reason = refusal()) {
        AppLogger::shared().info(QStringLiteral("Recording start refused: ") + *reason, kLogSource);
        return;
    }
    // Counted up before the backend is called, because the answer may come inside that call and
    // must already carry its own number.
    const quint64 attempt = ++recordingAttempt_;
    // A failure reported while the call still runs means the recording never
    // showed; one reported later takes it back.
    auto inCall = std::make_shared<bool>(true);
    // Both flags are shared with the callback, which can outlive this call. A failure inside the
    // call copies true from inCall, so start() returns below; one arriving later finds inCall
    // false and leaves the undoing to startFailed.
    auto failedInCall = std::make_shared<bool>(false);
    const QPointer<RecordingControl> self(this);
    state_.recordingBackend().startRecording([self, attempt, inCall, failedInCall](const QString& error) {
        if (error.isEmpty())
            return;
        *failedInCall = *inCall;
        if (self)
            self->startFailed(attempt, error);
    });
    *inCall = false;
    // startFailed has already set the last error; going on would show a recording and clear that
    // message.
    if (*failedInCall)
        return;
    state_.setIsRecording(true);
    // Reset before startTimer, which counts on from the time so far.
    state_.recordingClock().setDuration(0);
    state_.setLastError(std::nullopt);
    state_.recordingClock().startTimer();
    // Keeps a suspend waiting until the recording is stopped and its file complete.
    state_.sleepWatcher().takeDelayInhibitor();
    SoundEffectsService::shared().playRecordingStarted();
}

void RecordingControl::startFailed(quint64 attempt, const QString& error)
{
    AppLogger::shared().error(QStringLiteral("Recording start failed: ") + error, kLogSource);
    // Only the current attempt is undone. If start 1 was stopped and start 2 is running, a late
    // failure of 1 compares 1 with 2 and leaves the second recording alone, though its error is
    // still shown.
    if (attempt == recordingAttempt_ && state_.isRecording()) {
        // Shown as recording since the click, it never began: back to idle.
        state_.recordingClock().stopTimer();
        state_.setIsRecording(false);
        // The user may have paused while the start was still unanswered, so the pause and its
        // reminder go too.
        state_.setIsPaused(false);
        closePauseReminder();
        state_.sleepWatcher().releaseInhibitor();
    }
    state_.setLastError(L10n::errorStarting(error));
}

void RecordingControl::pause()
{
    if (!state_.isRecording() || state_.isPaused())
        return;
    state_.recordingBackend().pauseRecording();
    state_.setIsPaused(true);
    state_.recordingClock().stopTimer();
    showPauseReminder();
}

void RecordingControl::resume()
{
    if (!state_.isRecording() || !state_.isPaused())
        return;
    state_.recordingBackend().resumeRecording();
    state_.setIsPaused(false);
    state_.recordingClock().startTimer();
    closePauseReminder();
}

void RecordingControl::showPauseReminder()
{
    // The flag pairs the two signals: a repeated request emits nothing, and a dismissal goes out
    // only after a request.
    if (pauseWindowShown_)
        return;
    pauseWindowShown_ = true;
    emit state_.pauseReminderRequested();
}

void RecordingControl::closePauseReminder()
{
    if (!pauseWindowShown_)
        return;
    pauseWindowShown_ = false;
    emit state_.pauseReminderDismissed();
}

void RecordingControl::stop()
{
    if (!state_.isRecording())
        return;
    AppLogger::shared().info(QStringLiteral("stopRecording: starting (isRecording=%1, isPaused=%2)")
                                 .arg(boolText(state_.isRecording()), boolText(state_.isPaused())),
        kLogSource);
    state_.recordingClock().stopTimer();
    // Set to idle before the backend is asked, since its answer may run inside that call and
    // finishStop reads isRecording to decide about the inhibitor.
    state_.setIsRecording(false);
    state_.setIsPaused(false);
    closePauseReminder();

    const QPointer<RecordingControl> self(this);
    // The exchange moves the early reason into this one callback and empties the member, so a
    // later stop by the user carries none.
    state_.recordingBackend().stopRecording(
        [self, reason = std::exchange(stopReason_, std::nullopt)](const RecordingBackend::StopResult& result) {
            if (self)
                self->finishStop(result, reason);
        });
}

void RecordingControl::stopEarly(const QString& germanReason)
{
    stopReason_ = germanReason;
    stop();
    stopReason_.reset();
    // Set after the stop, so the reason is what the last error holds on return.
    state_.setLastError(localized(germanReason));
}

void RecordingControl::finishStop(const RecordingBackend::StopResult& result, const std::optional<QString>& endReason)
{
    // A later recording may already run; its inhibitor stays.
    if (!state_.isRecording())
        state_.sleepWatcher().releaseInhibitor();
    // The failed start has set its own error, which a second message would replace.
    if (result.neverStarted && !result.ok())
        return;
    if (!result.ok()) {
        AppLogger::shared().error(QStringLiteral("stopRecording: failed — ") + result.error, kLogSource);
        AppLogger::shared().flush();
        state_.setLastError(L10n::errorStopping(result.error));
        return;
    }

    // Name, file and end reason are in place before the delayed call below asks for the sheet.
    state_.setPendingFilename(state_.generateFilename());
    state_.setPendingWavURL(result.wavPath);
    state_.pendingEndReason_ = endReason;
    AppLogger::shared().info(QStringLiteral("stopRecording: success — wav=%1, filename=%2")
                                 .arg(QFileInfo(result.wavPath).fileName(), state_.pendingFilename()),
        kLogSource);

    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry& windows = WindowRegistry::shared();
    windows.activateApplication();
    bool found = false;
    if (const auto main = windows.mainWindow()) {
        windows.bringToFront(main->handle);
        found = true;
    } else {
        state_.setShouldOpenMainWindow(true);
    }
    // The main window needs a moment to exist (and more when it first has to
    // be opened) before it can present the save sheet.
    Clock::shared().singleShot(found ? 150 : 500, this, [this, found] {
        state_.setShowReviewSheet(true);
        // Takes back the request to open the window, made only when none was found.
        if (!found)
            state_.setShouldOpenMainWindow(false);
    });
}

void RecordingControl::handleWillSleep()
{
    if (!state_.isRecording())
        return;
    AppLogger::shared().warning(QStringLiteral("System going to sleep - auto-stopping recording"), kLogSource);
    stopEarly(uiText("Aufnahme wurde automatisch gestoppt (Computer geht in Ruhezustand)"));
}

void RecordingControl::handleRecordingInterrupted(const QString& germanText)
{
    if (!state_.isRecording())
        return;
    // The same stop as the user's: the file, complete up to the failure, goes
    // to the save sheet; the text says why the recording ended early.
    AppLogger::shared().error(QStringLiteral("Recording interrupted - stopping: ") + germanText, kLogSource);
    stopEarly(germanText);
}
