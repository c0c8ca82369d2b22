#pragma once

#include "core/Result.h"
#include "services/export/ExportError.h"
#include "services/store/MeetingActionGate.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppState;
class Transcription;
class TranscriptionDetailViewModel;

// What the detail toolbar and its two menus show for a meeting in a given
// state. A pure function of the record and a few outside facts, so the
// widget only mirrors it.
struct DetailToolbarState {
    bool exportEnabled = false;
    // Why the quick export is disabled (see MeetingActionGate): values the
    // store cannot give, a transcription still running, no transcript yet;
    // empty otherwise.
    QString exportHelp;
    // "Sprecher zuordnen" while the speakers wait for the user.
    bool showsAssignSpeakers = false;
    // The speaker button of a finished meeting, its title, look and help.
    bool showsSpeakerEdit = false;
    QString speakerEditTitle;
    bool speakerEditPrimary = false;
    QString speakerEditHelp;
    bool showsRetry = false;
    QString retryTitle;
    bool retryEnabled = false;
    // Why retry is disabled (see MeetingActionGate): a paid step that must
    // not start, or a run of this meeting the pipeline has; empty while enabled.
    QString paidStepHelp;
    bool showsWorkshop = false;
    bool workshopEnabled = false;
    QString workshopHelp;
    bool showsCancel = false;
    // The more-menu.
    bool showsRecordingEntries = false;
    bool showsTrim = false;
    // The trim in place changes the recording (see MeetingActionGate).
    bool trimEnabled = true;
    QString trimHelp;
    bool showsReTranscribe = false;
    bool reTranscribeEnabled = false;
    QString reTranscribeHelp;
    bool showsWorkshopGroup = false;
    bool showsConvert = false;
    // Turning the workshop mode on or off changes the meeting's values.
    bool editEnabled = true;
    QString editHelp;
    QString processedTitle;
    // Marking and deleting change the library: not while it saves nothing.
    bool processedEnabled = true;
    QString processedHelp;
    bool deleteEnabled = true;
    QString deleteHelp;

    // isRetrying: a retry this screen started has not been decided yet (its
    // title says so). waitsInPipeline: the meeting waits for a step (the
    // balance, its turn, its job), whatever its status says. What may run
    // is the gate's.
    static DetailToolbarState evaluate(const Transcription& transcription, bool recordingExists, bool isRetrying,
        bool waitsInPipeline = false);
};

// The detail screen's actions: the quick export, the plain entries of the
// more-menu and every step that hands the meeting back to the pipeline or to
// the speaker window. Reports through the screen's model (dialogs, toast,
// overwrite question, tab) and AppState.lastError.
class DetailToolbarModel : public QObject {
    Q_OBJECT
public:
    DetailToolbarModel(std::shared_ptr<Transcription> transcription, AppState& appState,
        TranscriptionDetailViewModel& screen, QObject* parent = nullptr);

    DetailToolbarState state() const;

    // ---- rules ---------------------------------------------------------------
    // Any transcript data at all: presence counts, not length.
    static bool hasTranscript(const Transcription& transcription);
    // The audio file is set and exists on disk.
    static bool recordingExists(const Transcription& transcription);
    // Distinct people among the mappings plus the unassigned mappings; the
    // detected labels when there is no mapping.
    static int assignedSpeakerDisplayCount(const Transcription& transcription);
    // With `replacesUserEdits` it says that the user's own changes go.
    // Without `asksToContinue` it ends before its question, for a box that
    // asks its own with other buttons than "Fortfahren".
    static QString costDialogMessage(
        double durationSeconds, qint64 balanceCents, bool replacesUserEdits = false, bool asksToContinue = true);
    // An existing note may be replaced without asking only when it is the one
    // this meeting wrote last and nobody touched it since.
    static bool mayOverwriteSilently(const QString& fileURL, const std::optional<QDateTime>& modified,
        const std::optional<QDateTime>& lastExportedAt, const std::optional<QString>& lastExportedPath);

    // ---- export --------------------------------------------------------------
    // The company's default folder, else the application's; empty when none.
    QString exportFolder() const;
    QString exportFormat() const;
    void setExportFormat(const QString& format);
    bool copyAgentPrompt() const;
    void setCopyAgentPrompt(bool on);
    void performToolbarExport();
    Result<QString, ExportError> finishToolbarExport(const QString& folder, bool overwrite);
    // A failed export: the reason shown, nothing recorded as exported.
    void reportExportFailure(const ExportError& error);
    void confirmOverwrite();
    void cancelOverwrite();
    void openExportSettings();
    void revealExportFolder() const;

    // ---- more-menu -----------------------------------------------------------
    void revealRecording() const;
    // The trimmer made the cut `staged` beside the recording: it takes the
    // recording's place with its length, or neither changes.
    void trimFinished(const QString& staged, double seconds);
    void toggleProcessed();
    // The confirmed deletion: a job still waiting or running for the meeting
    // is cancelled and the speaker window showing it closed first; the
    // recording file stays.
    void deleteTranscription();
    QString deleteTitle() const;
    QString deleteMessage() const;

    // ---- pipeline and speaker window ----------------------------------------
    void openSpeakerAssignment(bool presetContextMode = false);
    void triggerAutoSummaryIfNeeded();
    void retryButton();
    // Asks first where the gate has a question (a kept job that no longer
    // fits, a start never answered); `answer`: the user's answer to it.
    void retryTranscription(std::optional<KeptJobAnswer> answer = std::nullopt);
    // The gate's question before a run of the meeting, if any.
    std::optional<QString> keptJobQuestion() const;
    void workshopButton();
    // `asked`: the workshop-type dialog put the gate's question of a new job.
    void startAsWorkshop(bool openWorkshop, bool asked);
    void reTranscribeEntry();
    QString costDialogMessage(bool asksToContinue = true) const;
    void convertEntry();
    void convertToWorkshop(bool openWorkshop);
    void revertEntry();
    void revertWorkshop();
    void cancelTranscription();

signals:
    // The record or a setting the toolbar shows changed.
    void changed();

private:
    std::shared_ptr<Transcription> transcription_;
    AppState& appState_;
    TranscriptionDetailViewModel& screen_;
};
