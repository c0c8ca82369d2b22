/*
 * Keeps the state that the screens watch and passes their actions on to helper objects. A setter
 * here stores a value and emits its signal only when the value differs, so screens redraw on real
 * changes. Recording calls go to recordingControl_, sheets and notices to presentation_, and
 * saving, conversion and transcription to pipeline_; the helpers that get *this read and write the
 * shared state through this object. The constructor builds the helpers in a fixed order and leaves
 * the session restore and the recovery scan to the event loop. Deleting meetings is worked out
 * here, because it touches the running jobs, an open window, the store and the audio files
 * together.
 */
#include "app/AppState.h"

#include "app/OwnFileNotice.h"
#include "core/SettingsKeys.h"
#include "core/AssignIfChanged.h"

#include "app/AudioRecorderBackend.h"
#include "app/RecordingClock.h"
#include "app/RecordingControl.h"
#include "app/RecordingFileName.h"
#include "app/TranscriptionActivityState.h"
#include "app/WindowIdentifiers.h"
#include "app/pipeline/TempFolderSweep.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "app/pipeline/TranscriptionVocabulary.h"
#include "localization/LocalizationService.h"
#include "platform/ChildProcesses.h"
#include "platform/Clock.h"
#include "platform/NotificationService.h"
#include "platform/SleepWatcher.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "services/audio/AudioDeviceManager.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/MeetingAudio.h"
#include "services/cloud/AssemblyAIService.h"
#include "services/calendar/CalendarService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/MeetingActionGate.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "core/TextRules.h"
#include "core/UiText.h"


#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {
constexpr auto kLogSource = "Halvora/AppState";
}

// The helpers made with new are children of this object and go when the QObject base is destroyed.
// That is after the members, so a backend built on audioRecorder_ is gone before the recorder it
// was given.
AppState::AppState(std::unique_ptr<RecordingBackend> recorder, QObject* parent)
    : QObject(parent)
    , presentation_(new PresentationRequests(this))
    , transcriptionActivity_(new TranscriptionActivityState(this))
    , recordingClock_(new RecordingClock(this))
    , audioRecorder_(new AudioRecorderService(this))
    , recordingBackend_(std::move(recorder))
    , deviceManager_(new AudioDeviceManager(this))
    , recoveryService_(new RecoveryService(this))
{
    // The requests keep their published names here; screens watch either object.
    connect(presentation_, &PresentationRequests::showReviewSheetChanged, this, &AppState::showReviewSheetChanged);
    connect(presentation_, &PresentationRequests::reviewSheetContextChanged, this, &AppState::reviewSheetContextChanged);
    connect(presentation_, &PresentationRequests::showInsufficientBalanceAlertChanged, this, &AppState::showInsufficientBalanceAlertChanged);
    connect(presentation_, &PresentationRequests::showWhatsNewChanged, this, &AppState::showWhatsNewChanged);
    connect(presentation_, &PresentationRequests::showPostOnboardingChanged, this, &AppState::showPostOnboardingChanged);
    connect(presentation_, &PresentationRequests::showRecorderFromOnboardingChanged, this, &AppState::showRecorderFromOnboardingChanged);
    connect(presentation_, &PresentationRequests::showSaveSuccessChanged, this, &AppState::showSaveSuccessChanged);
    connect(presentation_, &PresentationRequests::saveSuccessIsTranscriptionChanged, this, &AppState::saveSuccessIsTranscriptionChanged);
    connect(presentation_, &PresentationRequests::shouldOpenMainWindowChanged, this, &AppState::shouldOpenMainWindowChanged);
    connect(presentation_, &PresentationRequests::navigateToTranscriptionChanged, this, &AppState::navigateToTranscriptionChanged);
    connect(presentation_, &PresentationRequests::pendingSidebarSectionChanged, this, &AppState::pendingSidebarSectionChanged);
    connect(presentation_, &PresentationRequests::focusLibrarySearchRequestedChanged, this, &AppState::focusLibrarySearchRequestedChanged);
    connect(presentation_, &PresentationRequests::flashToastMessageChanged, this, &AppState::flashToastMessageChanged);
    connect(presentation_, &PresentationRequests::errorNoticeChanged, this, &AppState::errorNoticeChanged);

    // The pipeline receives this object while its constructor is still running: the members set in
    // the initializer list are there, but recordingControl_, calendarService_ and the others
    // assigned further down are not yet.
    pipeline_ = new TranscriptionPipeline(*this, this);

    // A damaged library file is reported where the user looks, by its name
    // and with the way out, once; the store writes nothing more meanwhile.
    if (DatabaseService::isStarted()) {
        // The store has to be started before this object is built for its damage to be reported
        // here, since the connection is made only once, at this point.
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, [this](const QString& message) {
            ErrorNotice notice;
            notice.text = message;
            notice.storeDamage = true;
            setErrorNotice(notice);
        });
    }

    // A program the user asked to open (the notes app through the desktop's
    // opener, the sound settings) that did not start is said where the user
    // looks, not only in the log.
    ChildProcesses::setStartFailureNotice([this](const QString& program) {
        ErrorNotice notice;
        // The translated text carries the placeholder %@, which is why it is filled by replace()
        // and not by arg(). Only the last part of the path is shown: "/usr/bin/xdg-open" becomes
        // "xdg-open".
        notice.text = localized("„%@“ ließ sich nicht starten. Die Einzelheiten stehen im Protokoll von Halvora.")
                          .replace(QStringLiteral("%@"), QFileInfo(program).fileName());
        setErrorNotice(notice);
    });

    // A caller may hand in its own backend; a null one means the real recorder. This has to be
    // settled before anything below can start monitoring, because the pointer is used there
    // without a test.
    if (!recordingBackend_)
        recordingBackend_ = std::make_unique<AudioRecorderBackend>(*audioRecorder_);
    // Linux has no per-application microphone permission: access is a matter
    // of the sound server, so it counts as granted.
    micPermissionAuthorized_ = true;
    // Settings that cannot be read are no first start (a file stands there):
    // the wizard stays away, and the notice says what is wrong instead.
    isInOnboarding_ = !UserDefaults::standard().unusable()
        && !UserDefaults::standard().boolOr(SettingsKeys::onboardingCompleted, false);

    // Goes through the setter, unlike the two flags above, so the value just read is also written
    // back. On a start without the key, false is stored.
    setIsDemoMode(UserDefaults::standard().boolOr(SettingsKeys::appDemoMode, false));

    calendarService_ = new CalendarService({}, this);
    speakerConfirmationTicker_ = new SpeakerConfirmationTicker(this);
    sleepWatcher_ = new SleepWatcher(this);
    // Has to exist before the two connects below, which name it as the receiver. The recording
    // calls such as startRecording() and stopRecording() forward to it without a test, so none of
    // them may be made before this line.
    recordingControl_ = new RecordingControl(*this, this);
    connect(sleepWatcher_, &SleepWatcher::willSleep, recordingControl_, &RecordingControl::handleWillSleep);
    connect(audioRecorder_, &AudioRecorderService::recordingInterrupted, recordingControl_, &RecordingControl::handleRecordingInterrupted);

    if (micPermissionAuthorized_) {
        // Runs at once, since the permission flag was set to true above; only the meter is put off
        // until a window is shown.
        deviceManager_->initialize();
        // The meter waits until a first window is on screen, so its stream
        // never competes with that window being built.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&WindowRegistry::shared(), &WindowRegistry::windowShown, this, [this, once] {
            // The handle is known only after connect() has returned, while the lambda is copied in
            // before that. Sharing it through a pointer lets the lambda cut its own connection, so
            // later windows do not start the meter again.
            disconnect(*once);
            // A recording may already be running when the first window appears; the meter is then
            // left alone.
            if (!isRecording_)
                recordingBackend_->startMonitoring();
        });
    }

    // Start-up work nobody waits for; its outcome reaches the screens through
    // the published state of the two services.
    QMetaObject::invokeMethod(&CloudAuthService::shared(), [] { CloudAuthService::shared().restoreSession(); }, Qt::QueuedConnection);
    // Queued, so the scan runs from the event loop after this constructor has returned. By then
    // the object is complete and whoever built it has had the chance to connect to its signals.
    QMetaObject::invokeMethod(recoveryService_, &RecoveryService::scan, Qt::QueuedConnection);
}

AppState::~AppState()
{
    // The notice handler holds a plain pointer to this object, and ChildProcesses outlives it.
    // Without this line a program that fails to start later would call into a destroyed object.
    ChildProcesses::setStartFailureNotice({});
    // A recording still running when the object goes away (tests, a crash
    // path) keeps its WAV on disk for the recovery scan.
}

// ---------------------------------------------------------------------------
// Published state

void AppState::setIsRecording(bool value)
{
    // The value is stored before the signal goes out, so a slot that reads it back sees the new
    // one. Setting the same value twice emits once. The setters below follow the same pattern.
    if (assignIfChanged(isRecording_, value))
        emit isRecordingChanged();
}

void AppState::setIsPaused(bool value)
{
    if (assignIfChanged(isPaused_, value))
        emit isPausedChanged();
}

void AppState::setMicPermissionAuthorized(bool value)
{
    if (assignIfChanged(micPermissionAuthorized_, value))
        emit micPermissionAuthorizedChanged();
}

void AppState::setIsInOnboarding(bool value)
{
    if (assignIfChanged(isInOnboarding_, value))
        emit isInOnboardingChanged();
}

void AppState::setSelectedMeeting(const std::optional<Meeting>& value)
{
    if (assignIfChanged(selectedMeeting_, value))
        emit selectedMeetingChanged();
}

void AppState::setSelectedParticipants(const QSet<QString>& value)
{
    if (assignIfChanged(selectedParticipants_, value))
        emit selectedParticipantsChanged();
}

void AppState::setExtraParticipants(const QString& value)
{
    if (assignIfChanged(extraParticipants_, value))
        emit extraParticipantsChanged();
}

// The same text set twice in a row is announced once. Whoever wants a repeated error to be noticed
// has to clear it with nullopt in between.
void AppState::setLastError(const std::optional<QString>& value)
{
    if (assignIfChanged(lastError_, value))
        emit lastErrorChanged();
}

void AppState::setPendingFilename(const QString& value)
{
    if (assignIfChanged(pendingFilename_, value))
        emit pendingFilenameChanged();
}

// Does more than store the path: a path that differs from the current one is also marked as
// unsaved on disk. Setting "a.wav" twice marks it once. Clearing with nullopt leaves the mark
// alone, so the code that deletes a recording removes the mark itself, as discardRecording() does.
void AppState::setPendingWavURL(const std::optional<QString>& value)
{
    // Whole from now on: a quit or a kill before its MP3 is whole costs no wait for its offer.
    if (value && value != pendingWavURL_)
        AudioRecorderService::markUnsaved(*value);
    // Must stay after the test above, which compares the new path with the old one; once assigned,
    // the two would be equal and nothing would be marked.
    if (assignIfChanged(pendingWavURL_, value))
        emit pendingWavURLChanged();
}

void AppState::setSpeakerCount(qint64 value)
{
    if (assignIfChanged(speakerCount_, value))
        emit speakerCountChanged();
}

void AppState::setIsTranscribing(bool value)
{
    if (assignIfChanged(isTranscribing_, value))
        emit isTranscribingChanged();
}

// Two shared pointers are equal when they point to the same object. A change inside the current
// transcription is therefore not announced here, only the switch to another one or to none.
void AppState::setCurrentTranscription(const std::shared_ptr<Transcription>& value)
{
    if (assignIfChanged(currentTranscription_, value))
        emit currentTranscriptionChanged();
}

void AppState::setTranscriptionStartedAt(const std::optional<QDateTime>& value)
{
    if (assignIfChanged(transcriptionStartedAt_, value))
        emit transcriptionStartedAtChanged();
}

void AppState::setEstimatedTranscriptionTotal(const std::optional<double>& value)
{
    if (assignIfChanged(estimatedTranscriptionTotal_, value))
        emit estimatedTranscriptionTotalChanged();
}

void AppState::setSpeakerAssignmentTranscription(const std::shared_ptr<Transcription>& value)
{
    if (assignIfChanged(speakerAssignmentTranscription_, value))
        emit speakerAssignmentTranscriptionChanged();
}

void AppState::setSelectedVoiceMemoURLs(const QStringList& value)
{
    if (assignIfChanged(selectedVoiceMemoURLs_, value))
        emit selectedVoiceMemoURLsChanged();
}

void AppState::setRecentlyReviewedTranscriptionIDs(const QSet<QUuid>& value)
{
    if (assignIfChanged(recentlyReviewedTranscriptionIDs_, value))
        emit recentlyReviewedTranscriptionIDsChanged();
}

void AppState::setIsDemoMode(bool value)
{
    if (assignIfChanged(isDemoMode_, value))
        emit isDemoModeChanged();
    // Stands outside the if, so the setting is written on each call, even when the value stayed
    // the same and no signal went out.
    UserDefaults::standard().setBool(SettingsKeys::appDemoMode, isDemoMode_);
}

// ---------------------------------------------------------------------------
// Audio set-up

void AppState::initializeAudioAfterPermission()
{
    // Does at once what the constructor spreads out: here the meter starts directly after the
    // devices are set up, without waiting for a window.
    setMicPermissionAuthorized(true);
    deviceManager_->initialize();
    recordingBackend_->startMonitoring();
    // The device list may still be empty right after access was granted; look again a few times.
    for (const qint64 ms : {500, 1500, 3000}) {
        // The three timers are all started now and count from the same moment, so they fire after
        // 0.5, 1.5 and 3 seconds and not one after the other's end. None cancels the rest; each
        // looks at the device list for itself.
        Clock::shared().singleShot(ms, this, [this, ms] {
            // The delay in seconds with one decimal, for the log only: 1500 gives "1.5".
            const QString tier = QString::number(double(ms) / 1000.0, 'f', 1);
            // Devices found by initialize() or by an earlier timer make the later ones do nothing,
            // so a list that is already filled is not read again.
            if (!deviceManager_->availableDevices().isEmpty()) {
                AppLogger::shared().info(QStringLiteral("Mic-Polling Tier %1s: devices schon da, skip").arg(tier), kLogSource);
                return;
            }
            deviceManager_->refreshDevices();
            const QList<AudioInputDevice> devices = deviceManager_->availableDevices();
            // A choice already made is kept. Otherwise the first device of the fresh list is
            // taken; an empty list leaves the selection at nullopt, so the next timer can still
            // fill it.
            if (!deviceManager_->selectedDevice())
                deviceManager_->setSelectedDevice(devices.isEmpty() ? std::nullopt : std::optional<AudioInputDevice>(devices.first()));
            AppLogger::shared().info(
                QStringLiteral("Mic-Polling Tier %1s: refreshDevices() executed (%2 devices)").arg(tier).arg(devices.size()), kLogSource);
        });
    }
}

// ---------------------------------------------------------------------------
// Recording control

void AppState::startRecording() { recordingControl_->start(); }

std::optional<QString> AppState::recordingRefusal() const { return recordingControl_->refusal(); }

// AppDelegate calls this when the program quits during a recording and ends the event loop 500 ms
// later. Work that stop() leaves for later has to fit into that time.
void AppState::stopRecording() { recordingControl_->stop(); }

void AppState::pauseRecording() { recordingControl_->pause(); }

void AppState::resumeRecording() { recordingControl_->resume(); }

void AppState::showPauseReminder() { recordingControl_->showPauseReminder(); }

bool AppState::isPauseReminderShown() const { return recordingControl_->isPauseReminderShown(); }

// ---------------------------------------------------------------------------
// Save-sheet exits

void AppState::cancelSave()
{
    AppLogger::shared().info(QStringLiteral("cancelSave: review sheet geschlossen (non-destruktiv, WAV bleibt erhalten)"), kLogSource);
    setShowReviewSheet(false);
    // The name belongs to the pending WAV and is dropped only when there is none. pendingWavURL_
    // itself is not touched, so the recording can still be saved and AppDelegate still asks about
    // it before a user's quit.
    if (!pendingWavURL_)
        setPendingFilename(QString());
}

// The destructive way out of the save sheet, where cancelSave() keeps everything. The files go
// first, because their paths are worked out from pendingWavURL_, which is cleared further down.
void AppState::discardRecording()
{
    if (pendingWavURL_) {
        QFile::remove(*pendingWavURL_);
        // Its marks would name a recording that is gone.
        QFile::remove(AudioRecorderService::unsavedMarker(*pendingWavURL_));
        QFile::remove(AudioRecorderService::brokenMarker(*pendingWavURL_));
        AppLogger::shared().info(QStringLiteral("discardRecording: WAV bewusst geloescht — ") + QFileInfo(*pendingWavURL_).fileName(), kLogSource);
    } else {
        // Without a pending path there is no file to delete, but the state below is reset all the
        // same, so calling this twice does no harm.
        AppLogger::shared().info(QStringLiteral("discardRecording: keine pendingWavURL — nur State-Reset"), kLogSource);
    }
    // The deletion cannot be undone, so its log line is written out now and does not depend on a
    // later flush.
    AppLogger::shared().flush();
    setShowReviewSheet(false);
    setPendingWavURL(std::nullopt);
    setPendingFilename(QString());
    // With the recording gone the level meter may use the input again. cancelSave() does not do
    // this.
    recordingBackend_->startMonitoring();
}

// ---------------------------------------------------------------------------
// Windows and notices

std::optional<WindowInfo> AppState::existingRecorderWindow() { return PresentationRequests::existingRecorderWindow(); }

void AppState::closeRecorderWindow() { PresentationRequests::closeRecorderWindow(); }

bool AppState::isMainWindowVisible() const { return PresentationRequests::isMainWindowVisible(); }

void AppState::focusOrOpenMainWindow() { presentation_->focusOrOpenMainWindow(); }

void AppState::focusOrOpenVoiceMemosWindow(std::function<void(const QString&)> openWindow)
{
    setVoiceMemosOpenedByUser(true);
    WindowRegistry& registry = WindowRegistry::shared();
    for (const WindowInfo& w : registry.windows()) {
        // Only a window that is on screen counts. A hidden one is passed over, and the request
        // goes on to the opening code below.
        if (w.visible && w.identifier == WindowIdentifiers::voiceMemos) {
            registry.bringToFront(w.handle);
            registry.activateApplication();
            return;
        }
    }
    // A caller can supply its own way of opening the window; the registry is used when it gives
    // none. Either way this is reached only if no visible window was found, so a second one is not
    // asked for.
    if (openWindow)
        openWindow(WindowIdentifiers::voiceMemos);
    else
        registry.open(WindowIdentifiers::voiceMemos);
}

void AppState::showNotification(const QString& title, const QString& body) { PresentationRequests::showNotification(title, body); }

void AppState::presentInsufficientBalance() { presentation_->presentInsufficientBalance(); }

void AppState::presentRecoveredRecording(const QString& pendingFilename, const QString& pendingWavURL)
{
    // The name and the path are set before the sheet is shown, so it opens with the recovered
    // recording already in place. Setting the path also marks the file as unsaved, as for a fresh
    // recording.
    setPendingFilename(pendingFilename);
    setPendingWavURL(pendingWavURL);
    // A reason left from an earlier recording says nothing about this one and must not be carried
    // over to it.
    pendingEndReason_.reset();
    setShowReviewSheet(true);
}

void AppState::presentUserError(
    const QString& message, std::function<void()> retry, const std::shared_ptr<Transcription>& transcription, bool retryTranscribes)
{
    presentation_->presentUserError(message, std::move(retry), transcription, retryTranscribes);
}

void AppState::presentImportRefusal(const QString& message)
{
    presentation_->presentImportRefusal(message);
}

// ---------------------------------------------------------------------------
// Recording file names

QString AppState::cleanName(const QString& name) { return RecordingFileName::cleanName(name); }

QString AppState::generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
    const QString& extraParticipants, const std::optional<QString>& meetingTitle)
{
    return RecordingFileName::generateFilename(today, selectedParticipants, extraParticipants, meetingTitle);
}

QString AppState::generateFilename() const
{
    // The date is that of the call, not of the recording's start: a name made at 00:05 carries the
    // new day even if the recording began before midnight.
    return generateFilename(Clock::shared().now().date(), selectedParticipants_, extraParticipants_, selectedMeetingTitle());
}

std::optional<QString> AppState::selectedMeetingTitle() const
{
    if (selectedMeeting_)
        return selectedMeeting_->title();
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Save flow, conversion queue and transcription queue

const QHash<QUuid, ConversionQueue::PendingConversion>& AppState::pendingConversions() const
{
    // This is a reference to the queue's own table, not a copy, and it lives no longer than the
    // pipeline. A caller that needs the entries while conversions are started or forgotten should
    // copy them first.
    return pipeline_->conversions().pendingConversions();
}

void AppState::beginSave(const QString& filename, bool transcribe, const std::optional<QString>& language,
    const RecordingSetUp& setUp)
{
    pipeline_->beginSave(filename, transcribe, language, setUp);
}

void AppState::retryConversion(const std::shared_ptr<Transcription>& transcription) { pipeline_->conversions().retry(transcription); }

void AppState::clearPendingConversion(const QUuid& id) { pipeline_->conversions().forget(id); }

void AppState::saveWavToDesktop() { pipeline_->saveWavToDesktop(); }

bool AppState::isQueuedOrActive(const std::shared_ptr<Transcription>& transcription) const
{
    return pipeline_->transcriptions().isQueuedOrActive(transcription);
}

void AppState::transcribeExisting(const std::shared_ptr<Transcription>& transcription) { pipeline_->transcribeExisting(transcription); }

void AppState::startTranscription(const QString& audioURL, const QString& title, const std::optional<QString>& language,
    const std::optional<QDateTime>& meetingDate, bool preCompress, const RecordingSetUp& setUp,
    std::function<void(const std::shared_ptr<Transcription>&)> claimed)
{
    pipeline_->startTranscription(audioURL, title, language, meetingDate, preCompress, setUp, std::move(claimed));
}

void AppState::retryTranscription(const std::shared_ptr<Transcription>& transcription, std::function<void()> decided)
{
    pipeline_->retryTranscription(transcription, std::move(decided));
}

void AppState::cancelTranscription(const std::shared_ptr<Transcription>& transcription) { pipeline_->cancelTranscription(transcription); }

// Works in two passes: first each meeting is checked, then they are removed. If the second of
// three is refused, the first is still untouched and nothing is deleted. The return value is false
// only for such a refusal, not for a failed save.
bool AppState::deleteMeetings(ModelContext& context, const QList<std::shared_ptr<Transcription>>& meetings)
{
    // In a library that saves nothing the meetings would vanish from the
    // screen and be back at the next start.
    for (const auto& t : meetings)
        if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::remove, *t)) {
            tellRefusal(*refusal);
            return false;
        }
    // A reference to the live queue, so what cancelling one meeting changes there is seen when the
    // next one is looked at.
    const ConversionQueue& conversions = pipeline_->conversions();
    QStringList ownCopies;
    // The people the meetings named are used in one meeting less each.
    QList<StoredParticipant*> named;
    for (const auto& t : meetings) {
        // Collected before the removal, while the meeting still leads to its speakers. Mappings
        // without a participant are skipped, and a person named in several of the meetings enters
        // the list once.
        for (SpeakerMapping* m : t->speakerMappings())
            if (StoredParticipant* p = m->participant(); p && !named.contains(p))
                named.append(p);
        const QUuid id = t->id();
        const TranscriptionStatus s = t->status();
        // One sign of work is enough: a conversion that runs or waits, a place in the
        // transcription queue, or a status that counts as in flight. The job is cancelled before
        // the meeting is removed, or its result would arrive for a meeting that no longer exists.
        if (conversions.runningID() == id || conversions.waiting().contains(id) || isQueuedOrActive(t)
            || MeetingActionGate::isInFlight(s))
            cancelTranscription(t);
        // The speaker window works on this very meeting. It is closed and the pointer is cleared,
        // so no screen goes on editing a meeting that is being deleted.
        if (speakerAssignmentTranscription_ && speakerAssignmentTranscription_->id() == id) {
            WindowRegistry& windows = WindowRegistry::shared();
            for (const WindowInfo& w : windows.windows())
                if (w.identifier == WindowIdentifiers::speakerAssignment)
                    windows.close(w.handle);
            setSpeakerAssignmentTranscription(nullptr);
        }
        clearPendingConversion(id);
        // Asked before the removal, because the name is read from the meeting. The files are dealt
        // with only after the save, when it is known whether the deletion has reached the disk.
        if (const auto copy = MeetingAudio::nameOwnCopy(*t))
            ownCopies << *copy;
        // The list passed in still holds a shared pointer, so the object stays valid for the rest
        // of this round.
        context.remove(t.get());
    }
    // Runs after the loop and before the save. The number is counted anew and not lowered by one,
    // so a person confirmed in five meetings, three of them deleted here, comes out at two, and
    // the new count is saved together with the deletion.
    for (StoredParticipant* p : std::as_const(named))
        p->setUsageCount(p->confirmedMeetingCount());
    // A failed save keeps the deletion pending for the next one; the band says so.
    const bool saved = context.save();
    // A copy another meeting names (by any way of writing its path) stays.
    for (const QString& copy : std::as_const(ownCopies))
        MeetingAudio::settleOwnCopy(copy, saved && !TempFolderSweep::isMeetingAudio(copy));
    // True also when the save failed, since the meetings have left the context by then. The
    // failure shows only in the audio: settleOwnCopy() then gets false for each copy, and gets
    // true only for a copy that no remaining meeting uses after a successful save.
    return true;
}

AssemblyAIService& AppState::assemblyAI()
{
    // Built on first use and kept, so each caller gets the same service. The quit path relies on
    // this: it asks about a start on its way and then waits for the signal of that same object.
    // There is no lock, so calls belong on this object's thread.
    if (!assemblyAI_)
        assemblyAI_ = new AssemblyAIService(this);
    return *assemblyAI_;
}

std::shared_ptr<Transcription> AppState::fetchTranscription(const QUuid& id) const
{
    // A null id names no meeting, so the answer is nullptr without a query. For other ids the
    // store has to be started.
    if (id.isNull())
        return nullptr;
    const auto found = DatabaseService::shared().modelContext().fetch<Transcription>([&](const Transcription& t) { return t.id() == id; });
    // An id without a match also gives nullptr, for instance after the meeting was deleted, so
    // callers must test the result. If several match, the first is taken.
    return found.empty() ? nullptr : found.front();
}

std::optional<QStringList> AppState::collectVocabulary(const QList<Customer*>& customers, const QSet<QUuid>& takingPart)
{
    return TranscriptionVocabulary::collect(customers, takingPart);
}

std::optional<QList<QVariantMap>> AppState::mergeSpellingCorrections(const QList<Customer*>& customers)
{
    return TranscriptionVocabulary::mergeSpellingCorrections(customers);
}

std::optional<QString> AppState::ownFileNotice() const
{
    return OwnFileNotice::ofThisStart();
}
