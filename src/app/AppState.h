#pragma once

#include "app/PresentationRequests.h"
#include "app/RecordingBackend.h"
#include "app/pipeline/ConversionQueue.h"
#include "app/pipeline/RecordingSetUp.h"
#include "models/Meeting.h"
#include "services/audio/RecoveryService.h"
#include "services/store/MeetingActionGate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AudioDeviceManager;
class AudioRecorderService;
class CalendarService;
class Customer;
class RecordingClock;
class RecordingControl;
class SleepWatcher;
class AssemblyAIService;
class SpeakerConfirmationTicker;
class ModelContext;
class Transcription;
class TranscriptionActivityState;
class TranscriptionPipeline;
struct WindowInfo;

// The one application-wide state object, created once by the application and
// handed to every window. Everything here lives on the main thread.
class AppState : public QObject, public RecoverySaveTarget {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool micPermissionAuthorized READ micPermissionAuthorized WRITE setMicPermissionAuthorized NOTIFY micPermissionAuthorizedChanged)
    Q_PROPERTY(bool isInOnboarding READ isInOnboarding WRITE setIsInOnboarding NOTIFY isInOnboardingChanged)
    Q_PROPERTY(bool showWhatsNew READ showWhatsNew WRITE setShowWhatsNew NOTIFY showWhatsNewChanged)
    Q_PROPERTY(bool showPostOnboarding READ showPostOnboarding WRITE setShowPostOnboarding NOTIFY showPostOnboardingChanged)
    Q_PROPERTY(bool showRecorderFromOnboarding READ showRecorderFromOnboarding WRITE setShowRecorderFromOnboarding NOTIFY showRecorderFromOnboardingChanged)
    Q_PROPERTY(QString extraParticipants READ extraParticipants WRITE setExtraParticipants NOTIFY extraParticipantsChanged)
    Q_PROPERTY(bool showReviewSheet READ showReviewSheet WRITE setShowReviewSheet NOTIFY showReviewSheetChanged)
    Q_PROPERTY(bool showSaveSuccess READ showSaveSuccess WRITE setShowSaveSuccess NOTIFY showSaveSuccessChanged)
    Q_PROPERTY(bool saveSuccessIsTranscription READ saveSuccessIsTranscription WRITE setSaveSuccessIsTranscription NOTIFY saveSuccessIsTranscriptionChanged)
    Q_PROPERTY(QString pendingFilename READ pendingFilename WRITE setPendingFilename NOTIFY pendingFilenameChanged)
    Q_PROPERTY(qint64 speakerCount READ speakerCount WRITE setSpeakerCount NOTIFY speakerCountChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing WRITE setIsTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(bool shouldOpenMainWindow READ shouldOpenMainWindow WRITE setShouldOpenMainWindow NOTIFY shouldOpenMainWindowChanged)
    Q_PROPERTY(bool showInsufficientBalanceAlert READ showInsufficientBalanceAlert WRITE setShowInsufficientBalanceAlert NOTIFY showInsufficientBalanceAlertChanged)
    Q_PROPERTY(bool focusLibrarySearchRequested READ focusLibrarySearchRequested WRITE setFocusLibrarySearchRequested NOTIFY focusLibrarySearchRequestedChanged)
    Q_PROPERTY(bool isDemoMode READ isDemoMode WRITE setIsDemoMode NOTIFY isDemoModeChanged)
public:
    // recorder: the capture backend; null means the recorder service (tests
    // pass one that fails on demand).
    explicit AppState(std::unique_ptr<RecordingBackend> recorder = nullptr, QObject* parent = nullptr);
    ~AppState() override;

    // ---- published state --------------------------------------------------
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool value);
    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool value);
    bool micPermissionAuthorized() const { return micPermissionAuthorized_; }
    void setMicPermissionAuthorized(bool value);
    bool isInOnboarding() const { return isInOnboarding_; }
    void setIsInOnboarding(bool value);
    bool showWhatsNew() const { return presentation_->showWhatsNew(); }
    void setShowWhatsNew(bool value) { presentation_->setShowWhatsNew(value); }
    bool showPostOnboarding() const { return presentation_->showPostOnboarding(); }
    void setShowPostOnboarding(bool value) { presentation_->setShowPostOnboarding(value); }
    bool showRecorderFromOnboarding() const { return presentation_->showRecorderFromOnboarding(); }
    void setShowRecorderFromOnboarding(bool value) { presentation_->setShowRecorderFromOnboarding(value); }
    const std::optional<Meeting>& selectedMeeting() const { return selectedMeeting_; }
    void setSelectedMeeting(const std::optional<Meeting>& value);
    const QSet<QString>& selectedParticipants() const { return selectedParticipants_; }
    void setSelectedParticipants(const QSet<QString>& value);
    const QString& extraParticipants() const { return extraParticipants_; }
    void setExtraParticipants(const QString& value);
    const std::optional<QString>& lastError() const { return lastError_; }
    void setLastError(const std::optional<QString>& value);
    bool showReviewSheet() const { return presentation_->showReviewSheet(); }
    void setShowReviewSheet(bool value) { presentation_->setShowReviewSheet(value); }
    bool showSaveSuccess() const { return presentation_->showSaveSuccess(); }
    void setShowSaveSuccess(bool value) { presentation_->setShowSaveSuccess(value); }
    bool saveSuccessIsTranscription() const { return presentation_->saveSuccessIsTranscription(); }
    void setSaveSuccessIsTranscription(bool value) { presentation_->setSaveSuccessIsTranscription(value); }
    const QString& pendingFilename() const { return pendingFilename_; }
    void setPendingFilename(const QString& value);
    const std::optional<QString>& pendingWavURL() const { return pendingWavURL_; }
    void setPendingWavURL(const std::optional<QString>& value);
    // Why the waiting recording ended before the user stopped it (the input
    // went away, the disk ran full, the computer went to sleep), as German
    // source text; none after a stop of the user's.
    const std::optional<QString>& pendingEndReason() const { return pendingEndReason_; }
    qint64 speakerCount() const { return speakerCount_; }
    void setSpeakerCount(qint64 value);
    bool isTranscribing() const { return isTranscribing_; }
    void setIsTranscribing(bool value);
    const std::shared_ptr<Transcription>& currentTranscription() const { return currentTranscription_; }
    void setCurrentTranscription(const std::shared_ptr<Transcription>& value);
    const std::optional<QDateTime>& transcriptionStartedAt() const { return transcriptionStartedAt_; }
    void setTranscriptionStartedAt(const std::optional<QDateTime>& value);
    const std::optional<double>& estimatedTranscriptionTotal() const { return estimatedTranscriptionTotal_; }
    void setEstimatedTranscriptionTotal(const std::optional<double>& value);
    bool shouldOpenMainWindow() const { return presentation_->shouldOpenMainWindow(); }
    void setShouldOpenMainWindow(bool value) { presentation_->setShouldOpenMainWindow(value); }
    bool showInsufficientBalanceAlert() const { return presentation_->showInsufficientBalanceAlert(); }
    void setShowInsufficientBalanceAlert(bool value) { presentation_->setShowInsufficientBalanceAlert(value); }
    const std::shared_ptr<Transcription>& speakerAssignmentTranscription() const { return speakerAssignmentTranscription_; }
    void setSpeakerAssignmentTranscription(const std::shared_ptr<Transcription>& value);
    const QStringList& selectedVoiceMemoURLs() const { return selectedVoiceMemoURLs_; }
    void setSelectedVoiceMemoURLs(const QStringList& value);
    const std::shared_ptr<Transcription>& navigateToTranscription() const { return presentation_->navigateToTranscription(); }
    void setNavigateToTranscription(const std::shared_ptr<Transcription>& value) { presentation_->setNavigateToTranscription(value); }
    const std::optional<SidebarSection>& pendingSidebarSection() const { return presentation_->pendingSidebarSection(); }
    void setPendingSidebarSection(const std::optional<SidebarSection>& value) { presentation_->setPendingSidebarSection(value); }
    bool focusLibrarySearchRequested() const { return presentation_->focusLibrarySearchRequested(); }
    void setFocusLibrarySearchRequested(bool value) { presentation_->setFocusLibrarySearchRequested(value); }
    const std::shared_ptr<const ReviewSheetContext>& reviewSheetContext() const { return presentation_->reviewSheetContext(); }
    void setReviewSheetContext(const std::shared_ptr<const ReviewSheetContext>& value) { presentation_->setReviewSheetContext(value); }
    const QSet<QUuid>& recentlyReviewedTranscriptionIDs() const { return recentlyReviewedTranscriptionIDs_; }
    void setRecentlyReviewedTranscriptionIDs(const QSet<QUuid>& value);
    const std::optional<QString>& flashToastMessage() const { return presentation_->flashToastMessage(); }
    void setFlashToastMessage(const std::optional<QString>& value) { presentation_->setFlashToastMessage(value); }
    const std::optional<ErrorNotice>& errorNotice() const { return presentation_->errorNotice(); }
    // The program's own files it cannot use at this run (the settings, the
    // log), in the language of the moment; they hold until the next start.
    std::optional<QString> ownFileNotice() const;
    void setErrorNotice(const std::optional<ErrorNotice>& value) { presentation_->setErrorNotice(value); }
    bool isDemoMode() const { return isDemoMode_; }
    // Every assignment is written back to "app.demoMode".
    void setIsDemoMode(bool value);

    // ---- owned companions and services -------------------------------------
    // The one-shot requests to the screens, also published above under their own names.
    // Set just before the speaker window opens; the window starts in its
    // context-only mode when set and resets it.
    bool speakerAssignmentPresetContextMode = false;

    PresentationRequests& presentationRequests() const { return *presentation_; }
    TranscriptionActivityState& transcriptionActivity() const { return *transcriptionActivity_; }
    RecordingClock& recordingClock() const { return *recordingClock_; }
    AudioRecorderService& audioRecorder() const { return *audioRecorder_; }
    RecordingBackend& recordingBackend() const { return *recordingBackend_; }
    AudioDeviceManager& deviceManager() const { return *deviceManager_; }
    RecoveryService& recoveryService() const { return *recoveryService_; }
    SleepWatcher& sleepWatcher() const { return *sleepWatcher_; }
    CalendarService& calendarService() const { return *calendarService_; }
    SpeakerConfirmationTicker& speakerConfirmationTicker() const { return *speakerConfirmationTicker_; }

    bool voiceMemosOpenedByUser() const { return voiceMemosOpenedByUser_; }
    void setVoiceMemosOpenedByUser(bool value) { voiceMemosOpenedByUser_ = value; }

    // ---- audio set-up ------------------------------------------------------
    void initializeAudioAfterPermission();

    // ---- recording control -------------------------------------------------
    // Shows the recording at once; the stream starts when the sound server
    // answers, and a start that fails then takes the state back to idle with
    // lastError set.
    void startRecording();
    std::optional<QString> recordingRefusal() const;
    // The state is idle when it returns. Once the stream runs the WAV is also
    // complete and handed on by then; a stop while the server has not yet
    // answered the start hands it on once it has. The save sheet request
    // follows later on its own.
    void stopRecording();
    void pauseRecording();
    void resumeRecording();
    void showPauseReminder();
    bool isPauseReminderShown() const;

    // ---- workshop flags ------------------------------------------------------
    // Turns a finished recording into a workshop and shows it in the
    // speaker-assignment window.
    void convertToWorkshop(const std::shared_ptr<Transcription>& transcription, bool openWorkshop);
    void revertWorkshop(Transcription& transcription);
    // Transcribes the meeting anew as a workshop. A new job is asked for: one
    // the meeting keeps may still run and be billed beside it, so the gate's
    // question (MeetingActionGate) must have been put to the user
    // (`newJobAccepted`); refused otherwise, and whenever the gate refuses,
    // with the reason told. decided: as for retryTranscription.
    void transcribeAsWorkshop(const std::shared_ptr<Transcription>& transcription, bool openWorkshop, bool newJobAccepted,
        std::function<void()> decided = {});
    // "Erneut versuchen" once the user answered the gate's question of a
    // kept job that no longer fits, or of a start never answered.
    void transcribeAnswered(const std::shared_ptr<Transcription>& transcription, KeptJobAnswer answer,
        std::function<void()> decided = {});
    static bool isWorkshopConvertible(const Transcription& transcription);
    static bool isWorkshopRetranscribable(const Transcription& transcription);
    // The user said to upload the file that now stands at the meeting's
    // path, which an upload found not to be its audio: it is its audio from
    // here on. Nothing when no upload found another file. The caller saves.
    static void acceptAudioAsItIs(Transcription& transcription);

    // ---- save-sheet exits --------------------------------------------------
    void cancelSave();
    void discardRecording();

    // ---- windows and notices -----------------------------------------------
    static std::optional<WindowInfo> existingRecorderWindow();
    void closeRecorderWindow();
    bool isMainWindowVisible() const;
    void showNotification(const QString& title, const QString& body);
    void presentUserError(const QString& message, std::function<void()> retry = {},
        const std::shared_ptr<Transcription>& transcription = nullptr, bool retryTranscribes = false);
    // An import refused in words; the next import started takes it away.
    void presentImportRefusal(const QString& message);
    // An action on a meeting that the gate refused (MeetingActionGate): the
    // reason is told where the user looks, not only in the log.
    void tellRefusal(const QString& reason);
    // The insufficient-credit sheet, or a notification when no main window is on screen.
    void presentInsufficientBalance();

    // An interrupted recording offered again through the save sheet.
    void presentRecoveredRecording(const QString& pendingFilename, const QString& pendingWavURL) override;

    // ---- recording file names ----------------------------------------------
    QString generateFilename() const;
    static QString generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
        const QString& extraParticipants, const std::optional<QString>& meetingTitle);
    static QString cleanName(const QString& name);


    // ---- save flow, conversion queue and transcription queue ---------------
    TranscriptionPipeline& pipeline() const { return *pipeline_; }
    // Conversions by record id that have not succeeded yet (a retry converts them again).
    const QHash<QUuid, ConversionQueue::PendingConversion>& pendingConversions() const;
    // setUp: what the form chose for this meeting, its own only.
    void beginSave(const QString& filename, bool transcribe, const std::optional<QString>& language,
        const RecordingSetUp& setUp = {});
    void retryConversion(const std::shared_ptr<Transcription>& transcription);
    void clearPendingConversion(const QUuid& id);
    void saveWavToDesktop();
    bool isQueuedOrActive(const std::shared_ptr<Transcription>& transcription) const;
    void transcribeExisting(const std::shared_ptr<Transcription>& transcription);
    // audioURL: a local file path; the record keeps it as its audio (no copy).
    // claimed: the meeting made for it once known, or none (refused).
    void startTranscription(const QString& audioURL, const QString& title, const std::optional<QString>& language,
        const std::optional<QDateTime>& meetingDate, bool preCompress, const RecordingSetUp& setUp = {},
        std::function<void(const std::shared_ptr<Transcription>&)> claimed = {});
    // decided: runs once the retry is queued or refused (after the balance check).
    void retryTranscription(const std::shared_ptr<Transcription>& transcription, std::function<void()> decided = {});
    void cancelTranscription(const std::shared_ptr<Transcription>& transcription);
    // Deletes the meetings from `context` and saves, once the gate allows it
    // for each (MeetingActionGate); a refusal is told and nothing is
    // deleted. A job that still waits or runs for one of them is ended
    // first, and the speaker window of one of them closes: they would go on
    // uploading, spending credit and writing into a record that is gone.
    // False when refused.
    bool deleteMeetings(ModelContext& context, const QList<std::shared_ptr<Transcription>>& meetings);
    void focusOrOpenMainWindow();
    // openWindow: opens a window by identifier (the window registry when empty).
    void focusOrOpenVoiceMemosWindow(std::function<void(const QString&)> openWindow = {});
    AssemblyAIService& assemblyAI();

    std::shared_ptr<Transcription> fetchTranscription(const QUuid& id) const;
    // takingPart: the people chosen for the meeting, by who they are.
    static std::optional<QStringList> collectVocabulary(const QList<Customer*>& customers, const QSet<QUuid>& takingPart = {});
    static std::optional<QList<QVariantMap>> mergeSpellingCorrections(const QList<Customer*>& customers);

signals:
    // The quit is decided (from the menu or by a signal alike): a field still
    // being typed in keeps what it holds now, before the dump and the store's
    // last save. Nothing may ask here: a signal's quit has nobody to answer.
    void quitDecided();
    void isRecordingChanged();
    void isPausedChanged();
    void micPermissionAuthorizedChanged();
    void isInOnboardingChanged();
    void showWhatsNewChanged();
    void showPostOnboardingChanged();
    void showRecorderFromOnboardingChanged();
    void selectedMeetingChanged();
    void selectedParticipantsChanged();
    void extraParticipantsChanged();
    void lastErrorChanged();
    void showReviewSheetChanged();
    void showSaveSuccessChanged();
    void saveSuccessIsTranscriptionChanged();
    void pendingFilenameChanged();
    void pendingWavURLChanged();
    void speakerCountChanged();
    void isTranscribingChanged();
    void currentTranscriptionChanged();
    void transcriptionStartedAtChanged();
    void estimatedTranscriptionTotalChanged();
    void shouldOpenMainWindowChanged();
    void showInsufficientBalanceAlertChanged();
    void speakerAssignmentTranscriptionChanged();
    void selectedVoiceMemoURLsChanged();
    void navigateToTranscriptionChanged();
    void pendingSidebarSectionChanged();
    void focusLibrarySearchRequestedChanged();
    void reviewSheetContextChanged();
    void recentlyReviewedTranscriptionIDsChanged();
    void flashToastMessageChanged();
    void errorNoticeChanged();
    void isDemoModeChanged();
    // The floating pause reminder should appear / disappear (the widget layer shows it).
    void pauseReminderRequested();
    void pauseReminderDismissed();

private:
    friend class RecordingControl;

    std::optional<QString> selectedMeetingTitle() const;

    bool isRecording_ = false;
    bool isPaused_ = false;
    bool micPermissionAuthorized_ = true;
    bool isInOnboarding_ = false;
    std::optional<Meeting> selectedMeeting_{};
    QSet<QString> selectedParticipants_{};
    QString extraParticipants_{};
    std::optional<QString> lastError_{};
    QString pendingFilename_{};
    std::optional<QString> pendingWavURL_{};
    // Set by the recording's stop (RecordingControl) with the file it hands on.
    std::optional<QString> pendingEndReason_{};
    qint64 speakerCount_ = 2;
    bool isTranscribing_ = false;
    std::shared_ptr<Transcription> currentTranscription_;
    std::optional<QDateTime> transcriptionStartedAt_{};
    std::optional<double> estimatedTranscriptionTotal_{};
    std::shared_ptr<Transcription> speakerAssignmentTranscription_;
    QStringList selectedVoiceMemoURLs_{};
    QSet<QUuid> recentlyReviewedTranscriptionIDs_{};
    bool isDemoMode_ = false;

    PresentationRequests* presentation_ = nullptr;
    TranscriptionPipeline* pipeline_ = nullptr;
    AssemblyAIService* assemblyAI_ = nullptr;
    TranscriptionActivityState* transcriptionActivity_ = nullptr;
    RecordingClock* recordingClock_ = nullptr;
    RecordingControl* recordingControl_ = nullptr;
    AudioRecorderService* audioRecorder_ = nullptr;
    std::unique_ptr<RecordingBackend> recordingBackend_;
    AudioDeviceManager* deviceManager_ = nullptr;
    RecoveryService* recoveryService_ = nullptr;
    SleepWatcher* sleepWatcher_ = nullptr;
    CalendarService* calendarService_ = nullptr;
    SpeakerConfirmationTicker* speakerConfirmationTicker_ = nullptr;
    bool voiceMemosOpenedByUser_ = false;
};
