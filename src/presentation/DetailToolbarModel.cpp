/*
 * Works out what the detail toolbar shows for one meeting and carries out its actions.
 * DetailToolbarState::evaluate combines the meeting's status, the verdicts of MeetingActionGate
 * and a few outside facts; the model collects those facts afresh on each state() call and emits
 * changed() when one of its watched sources reports a change. Actions go out to AppState, the
 * export services or the windows, while dialogs, the overwrite question, the toast and the retry
 * flag live in the screen's view model. An export first tries without overwriting and falls back
 * to a silent overwrite or a question when the note exists.
 */
#include "presentation/DetailToolbarModel.h"

#include "app/AppState.h"
#include "app/WindowIdentifiers.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "app/analysis/MeetingSummaryService.h"
#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/FileRevealer.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/RecordingTrims.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/cloud/CloudAuthService.h"
#include "services/export/ObsidianExportService.h"
#include "services/export/TranscriptExportCoordinator.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/ProcessedMarker.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUrl>

namespace {
const QString kLogSource = QStringLiteral("TranscriptionDetailView");

ModelContext& context() { return DatabaseService::shared().modelContext(); }

TranscriptionStatus statusOf(const Transcription& t) { return t.status(); }

bool isOneOf(TranscriptionStatus s, std::initializer_list<TranscriptionStatus> list)
{
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Resolves links and relative parts so that two spellings of one file compare equal.
// canonicalFilePath() is empty for a file that does not exist, so a missing note falls back to its
// cleaned absolute path; otherwise two missing files would both compare as empty.
QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
}

// ---------------------------------------------------------------------------
// Rules

DetailToolbarState DetailToolbarState::evaluate(const Transcription& t, bool recordingExists, bool isRetrying,
    bool waitsInPipeline)
{
    using S = TranscriptionStatus;
    const S status = statusOf(t);
    DetailToolbarState out;
    // The facts are gathered once and every verdict below judges them. In general the status
    // decides whether an entry is shown, and the gate decides whether it can be clicked and
    // supplies the reason when it cannot.
    const MeetingActionGate::Facts facts = MeetingActionGate::factsOf(t);
    const MeetingActionVerdict exporting = MeetingActionGate::decide(MeetingAction::exportNote, facts);
    out.exportEnabled = exporting.mayRun();
    out.exportHelp = exporting.refusal.value_or(QString());
    out.showsAssignSpeakers = status == S::needsSpeakerAssignment;
    // A finished meeting without detected voices has nobody to assign, so it gets no speaker
    // button.
    out.showsSpeakerEdit = status == S::complete && !t.detectedSpeakers().isEmpty();
    // One mapping with a participant is enough to switch the button from assigning to editing:
    // with three voices and one name set, it already reads as an edit and loses its primary look.
    bool anyAssigned = false;
    for (SpeakerMapping* m : t.speakerMappings())
        anyAssigned = anyAssigned || m->participant();
    out.speakerEditTitle = anyAssigned ? localized("Sprecher bearbeiten") : localized("Sprecher zuordnen");
    out.speakerEditPrimary = !anyAssigned;
    out.speakerEditHelp = anyAssigned ? localized("Sprecher-Zuordnung nachträglich ändern")
                                      : localized("Sprecher den erkannten Stimmen zuordnen");
    out.showsRetry = status == S::failed;
    // A retry in progress changes the title here; whether the button can be clicked comes from the
    // gate alone.
    out.retryTitle = isRetrying ? localized("Wird wiederholt...") : localized("Erneut versuchen");
    // A run this screen started is in the pipeline from the click on: the
    // gate holds the entries then, as it holds every other entry.
    const MeetingActionVerdict retrying = MeetingActionGate::decide(MeetingAction::transcribe, facts);
    out.retryEnabled = retrying.mayRun();
    out.paidStepHelp = retrying.refusal.value_or(QString());
    // Needs both a failed status and AppState's agreement that this meeting can be run again as a
    // workshop.
    out.showsWorkshop = status == S::failed && AppState::isWorkshopRetranscribable(t);
    const MeetingActionVerdict asWorkshop = MeetingActionGate::decide(MeetingAction::transcribeAsWorkshop, facts);
    out.workshopEnabled = asWorkshop.mayRun();
    out.workshopHelp = asWorkshop.refusal.value_or(QString());
    // An import waiting for the balance still reads "recording": what it
    // waits for counts, not only the status.
    out.showsCancel = isOneOf(status, {S::uploading, S::transcribing, S::converting}) || waitsInPipeline;

    out.showsRecordingEntries = recordingExists;
    // Limited to states in which no run is working on the file, and to a recording that is on
    // disk.
    out.showsTrim = recordingExists && isOneOf(status, {S::needsSpeakerAssignment, S::complete, S::failed});
    const MeetingActionVerdict trimming = MeetingActionGate::decide(MeetingAction::trim, facts);
    out.trimEnabled = trimming.mayRun();
    // Without a refusal the help text explains the entry itself; with one, the reason takes its
    // place. The entry for transcribing again works the same way.
    out.trimHelp = trimming.refusal.value_or(localized("Kürze die Aufnahme vor dem erneuten Transkribieren"));
    out.showsReTranscribe = recordingExists && isOneOf(status, {S::complete, S::needsSpeakerAssignment});
    const MeetingActionVerdict again = MeetingActionGate::decide(MeetingAction::reTranscribe, facts);
    out.reTranscribeEnabled = again.mayRun();
    out.reTranscribeHelp = again.refusal.value_or(localized("Mit aktualisierten Schlüsselbegriffen neu transkribieren"));
    out.showsWorkshopGroup = t.isWorkshopMode();
    // Excludes meetings already in workshop mode, so this entry and the workshop group do not
    // appear together.
    out.showsConvert = !t.isWorkshopMode() && AppState::isWorkshopConvertible(t);
    const MeetingActionVerdict editing = MeetingActionGate::decide(MeetingAction::edit, facts);
    out.editEnabled = editing.mayRun();
    out.editHelp = editing.refusal.value_or(QString());
    out.processedTitle = ProcessedMarker::menueLabel(t.processedAt());
    const MeetingActionVerdict marking = MeetingActionGate::decide(MeetingAction::markProcessed, facts);
    out.processedEnabled = marking.mayRun();
    out.processedHelp = marking.refusal.value_or(QString());
    const MeetingActionVerdict removing = MeetingActionGate::decide(MeetingAction::remove, facts);
    out.deleteEnabled = removing.mayRun();
    out.deleteHelp = removing.refusal.value_or(QString());
    return out;
}

bool DetailToolbarModel::hasTranscript(const Transcription& t) { return MeetingActionGate::hasTranscript(t); }

// A URL that is not a local file yields an empty path and counts as missing, as does a path that
// names a folder.
bool DetailToolbarModel::recordingExists(const Transcription& t)
{
    const auto url = t.audioURL();
    return url && QFileInfo(url->toLocalFile()).isFile();
}

int DetailToolbarModel::assignedSpeakerDisplayCount(const Transcription& t)
{
    const QList<SpeakerMapping*> mappings = t.speakerMappings();
    if (mappings.isEmpty())
        return int(t.detectedSpeakers().size());
    // A set, because one person can be mapped to several voices. Mappings to A, A, B and two
    // without a participant give 2 people + 2 unassigned = 4.
    QSet<QUuid> people;
    int unassigned = 0;
    for (SpeakerMapping* m : mappings) {
        if (StoredParticipant* p = m->participant())
            people.insert(p->id());
        else
            ++unassigned;
    }
    return int(people.size()) + unassigned;
}

QString DetailToolbarModel::costDialogMessage(double duration, qint64 balanceCents, bool replacesUserEdits, bool asksToContinue)
{
    // The factor comes to about 1.00 EUR per hour of audio: 5400 seconds cost 1.50 EUR. With a
    // balance of 120 cents the comparison below is 1.50 > 1.20, so the low-balance line is added;
    // it is a hint and stops nothing.
    const double cost = duration * 0.0002777777777777778;
    const QString euro = L10n::decimal(cost, 2) + QStringLiteral(" EUR");
    QStringList lines;
    lines << localized("Re-Transkription: %@").replace(QStringLiteral("%@"), L10n::minutesAndCost(duration, euro));
    lines << localized("Dein Guthaben: %@.").replace(QStringLiteral("%@"), L10n::balanceMinutes(balanceCents));
    if (cost > double(balanceCents) / 100.0)
        lines << localized("Guthaben reicht evtl. nicht für diese Transkription.");
    if (replacesUserEdits)
        lines << localized("Deine Änderungen am Transkript und die Sprecherzuordnung werden ersetzt.");
    if (asksToContinue)
        lines << localized("Fortfahren?");
    // The text ends without a line break, so the overload that appends further lines has to put
    // one in front of each.
    return lines.join(QLatin1Char('\n'));
}

bool DetailToolbarModel::mayOverwriteSilently(const QString& fileURL, const std::optional<QDateTime>& modified,
    const std::optional<QDateTime>& lastExportedAt, const std::optional<QString>& lastExportedPath)
{
    // If any of the three values is unknown, nothing proves that the note is this meeting's own,
    // so the user is asked.
    if (!modified || !lastExportedAt || !lastExportedPath)
        return false;
    // Another meeting of the same name and day, or a note in another folder,
    // was never written by this one: only its own last note goes unasked.
    if (canonicalPath(*lastExportedPath) != canonicalPath(fileURL))
        return false;
    // The export time is taken after the note is written, so an untouched note is normally no
    // newer than it. Exported at 10:00:05 with a file time of 10:00:04, the note is replaced;
    // edited at 10:30, it leads to the question.
    return *modified <= *lastExportedAt;
}

// ---------------------------------------------------------------------------

DetailToolbarModel::DetailToolbarModel(std::shared_ptr<Transcription> transcription, AppState& appState,
    TranscriptionDetailViewModel& screen, QObject* parent)
    : QObject(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
    , screen_(screen)
{
    // These connections cover inputs of state() that can change while the screen is open: the
    // record, the running transcription, the retry flag and the waiting queue. A new input to
    // evaluate() needs its signal here too, or the toolbar keeps showing old values.
    connect(transcription_.get(), &PersistentModel::changed, this, &DetailToolbarModel::changed);
    connect(&appState_, &AppState::isTranscribingChanged, this, &DetailToolbarModel::changed);
    connect(&screen_, &TranscriptionDetailViewModel::isRetryingChanged, this, &DetailToolbarModel::changed);
    connect(&appState_.pipeline().transcriptions(), &TranscriptionQueue::waitingChanged, this, &DetailToolbarModel::changed);
    // Checked first so that building a toolbar does not reach for a database service that has not
    // been started.
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, this, &DetailToolbarModel::changed);
    // Reports just the two settings offered through this model; other keys would cause needless
    // refreshes.
    connect(&UserDefaults::standard(), &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::exportFormat || key == SettingsKeys::exportCopyAgentPromptOnExport)
            emit changed();
    });
}

// Nothing is cached: the file on disk, the retry flag and the queue are looked up on each call.
DetailToolbarState DetailToolbarModel::state() const
{
    return DetailToolbarState::evaluate(*transcription_, recordingExists(*transcription_), screen_.isRetrying(),
        appState_.pipeline().transcriptions().isWaiting(transcription_->id()));
}

// ---------------------------------------------------------------------------
// Export

QString DetailToolbarModel::exportFolder() const
{
    // A customer without a default folder falls through to the application's setting, just like a
    // meeting without a customer.
    if (Customer* c = TranscriptExportCoordinator::exportCustomer(*transcription_, std::nullopt))
        if (const auto folder = c->defaultExportFolder())
            return folder->toLocalFile();
    return UserDefaults::standard().stringOr(SettingsKeys::exportObsidianVaultPath, QString());
}

QString DetailToolbarModel::exportFormat() const
{
    return UserDefaults::standard().stringOr(SettingsKeys::exportFormat, QStringLiteral("markdown"));
}

void DetailToolbarModel::setExportFormat(const QString& format)
{
    UserDefaults::standard().setString(SettingsKeys::exportFormat, format);
}

bool DetailToolbarModel::copyAgentPrompt() const
{
    return UserDefaults::standard().boolOr(SettingsKeys::exportCopyAgentPromptOnExport, true);
}

void DetailToolbarModel::setCopyAgentPrompt(bool on)
{
    UserDefaults::standard().setBool(SettingsKeys::exportCopyAgentPromptOnExport, on);
}

void DetailToolbarModel::performToolbarExport()
{
    // Asks the gate again at the click, since the meeting may have changed after the button was
    // last drawn.
    if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::exportNote, *transcription_))
        return appState_.tellRefusal(*refusal);
    const QString folder = exportFolder();
    // With no folder to write to, the export tab is opened so the user can pick one; this is not
    // reported as a failure.
    if (folder.isEmpty()) {
        screen_.setSelectedTab(DetailTab::exportTab);
        return;
    }
    // The first attempt refuses to overwrite. Success ends here, an existing file is handled
    // below, and every other error is shown at once.
    const auto result = finishToolbarExport(folder, false);
    if (result)
        return;
    if (result.error().kind != ExportError::Kind::fileExists) {
        reportExportFailure(result.error());
        return;
    }
    // For an existing file the error carries the path of the note in the way, which is the one to
    // compare with the last export.
    const QString fileURL = result.error().path;
    const QFileInfo info(fileURL);
    // The file may have vanished since the attempt; the time then stays empty and
    // mayOverwriteSilently answers no.
    const std::optional<QDateTime> modified = info.exists() ? std::optional<QDateTime>(info.lastModified()) : std::nullopt;
    const auto last = transcription_->lastExportedURL();
    const std::optional<QString> lastPath = last ? std::optional<QString>(last->toLocalFile()) : std::nullopt;
    if (mayOverwriteSilently(fileURL, modified, transcription_->lastExportedAt(), lastPath)) {
        if (const auto again = finishToolbarExport(folder, true); !again)
            reportExportFailure(again.error());
        return;
    }
    // Nothing has been written at this point. The request keeps the folder, so confirmOverwrite
    // exports to the place the user was asked about even if the setting changes in between.
    screen_.setToolbarOverwriteRequest(ToolbarOverwriteRequest {QUuid::createUuid(), folder, fileURL});
}

void DetailToolbarModel::reportExportFailure(const ExportError& error)
{
    // In the main window, where the export was asked for: a banner.
    const QString text = error.description();
    appState_.setLastError(text);
    appState_.presentUserError(text);
}

// Shared by the first attempt, the silent overwrite and the confirmed one. A failure returns
// before the record is touched, so the previous export's path and time stay valid; reporting it is
// left to the caller.
Result<QString, ExportError> DetailToolbarModel::finishToolbarExport(const QString& folder, bool overwrite)
{
    auto written = ObsidianExportService::exportTranscription(*transcription_, folder, overwrite);
    if (!written)
        return written;
    const QString path = written.value();
    // Path and time are stored together because mayOverwriteSilently needs both at the next
    // export. Taking the time before the write could make the meeting's own note look edited
    // afterwards.
    transcription_->setLastExportedURL(QUrl::fromLocalFile(path));
    transcription_->setLastExportedAt(Clock::shared().now());
    context().save();
    TranscriptExportCoordinator::maybeCopyAgentPrompt(path, *transcription_, copyAgentPrompt());
    ExportToast toast;
    // cleanPath drops a trailing slash, without which fileName() would be empty: "/notes/vault/"
    // shows as "vault".
    toast.message = localized("Exportiert nach %@").replace(QStringLiteral("%@"), QFileInfo(QDir::cleanPath(folder)).fileName());
    toast.url = QUrl::fromLocalFile(path);
    toast.useObsidian = UserDefaults::standard().boolOr(SettingsKeys::exportUseObsidian, true);
    screen_.showExportToast(toast);
    return written;
}

void DetailToolbarModel::confirmOverwrite()
{
    const auto request = screen_.toolbarOverwriteRequest();
    // Cleared before the export runs, so the question is gone whatever the outcome and a second
    // confirmation finds no request and does nothing.
    screen_.setToolbarOverwriteRequest(std::nullopt);
    if (!request)
        return;
    // Overwriting is allowed here, so any error is final and is shown without asking again.
    if (const auto result = finishToolbarExport(request->folder, true); !result)
        reportExportFailure(result.error());
}

void DetailToolbarModel::cancelOverwrite() { screen_.setToolbarOverwriteRequest(std::nullopt); }

void DetailToolbarModel::openExportSettings() { screen_.setSelectedTab(DetailTab::exportTab); }

void DetailToolbarModel::revealExportFolder() const
{
    const QString folder = exportFolder();
    if (!folder.isEmpty())
        FileRevealer::reveal(QDir::cleanPath(folder));
}

// ---------------------------------------------------------------------------
// More-menu

void DetailToolbarModel::revealRecording() const
{
    // The check also guarantees that audioURL() holds a value before it is dereferenced on the
    // next line.
    if (recordingExists(*transcription_))
        FileRevealer::reveal(transcription_->audioURL()->toLocalFile());
}

// A result from apply() means failure, and it is shown to the user; success needs no message here.
void DetailToolbarModel::trimFinished(const QString& staged, double seconds)
{
    // A trim that cannot be stored with its record leaves both as they were.
    if (RecordingTrims::shared().apply(*transcription_, staged, seconds))
        appState_.presentUserError(
            L10n::trimFailed(localized("Die Änderung konnte nicht gespeichert werden; die Aufnahme bleibt, wie sie war.")));
}

void DetailToolbarModel::toggleProcessed()
{
    // The returned value is a refusal to show; an empty one means there is nothing to tell.
    if (const auto refusal = ProcessedMarker::umschalten(*transcription_, context()))
        appState_.tellRefusal(*refusal);
}

QString DetailToolbarModel::deleteTitle() const { return localized("Transkript löschen?"); }

QString DetailToolbarModel::deleteMessage() const
{
    // A paid job that still runs goes with the meeting: the question says so.
    const QString message = L10n::deleteConfirm(transcription_->title());
    // When a paid job is at stake, its warning follows the normal question after a blank line;
    // otherwise the question stands alone.
    const std::optional<QString> atStake = MeetingActionGate::paidJobAtStake(*transcription_);
    return atStake ? message + QStringLiteral("\n\n") + *atStake : message;
}

void DetailToolbarModel::deleteTranscription() { appState_.deleteMeetings(context(), {transcription_}); }

// ---------------------------------------------------------------------------
// Pipeline and speaker window

void DetailToolbarModel::openSpeakerAssignment(bool presetContextMode)
{
    // The preset is a flag on AppState, set before the window opens. This path leaves out the
    // automatic summary that the plain path tries to start.
    if (presetContextMode)
        appState_.speakerAssignmentPresetContextMode = true;
    else
        triggerAutoSummaryIfNeeded();
    // The meeting is set before the window opens; the other way round, the window would open while
    // AppState still named the previous one.
    appState_.setSpeakerAssignmentTranscription(transcription_);
    WindowRegistry::shared().open(WindowIdentifiers::speakerAssignment);
}

// Starts a summary when the user is logged in, the meeting has none and none is in progress.
// Otherwise it returns silently, so callers can use it without checking first.
void DetailToolbarModel::triggerAutoSummaryIfNeeded()
{
    if (!CloudAuthService::shared().isLoggedIn())
        return;
    // An empty summary text counts as no summary, so it does not block a new one.
    if (const auto summary = transcription_->summary(); summary && !summary->isEmpty())
        return;
    if (transcription_->isSummaryInProgress())
        return;
    MeetingSummaryService::performAutoSummary(transcription_->id(), context(), &appState_);
}

void DetailToolbarModel::retryButton()
{
    // A meeting with a pending conversion may be retried without a login; all others get the login
    // dialog first.
    if (appState_.pendingConversions().contains(transcription_->id()) || CloudAuthService::shared().isLoggedIn())
        retryTranscription();
    else
        screen_.present(DetailDialog::loginRequired);
}

void DetailToolbarModel::retryTranscription(std::optional<KeptJobAnswer> answer)
{
    if (!transcription_->audioURL()) {
        appState_.tellRefusal(localized("Keine Audio-Datei vorhanden"));
        return;
    }
    // Stops here without starting anything when the gate has a question. The call that brings the
    // user's answer skips this check, otherwise the same question would come up again.
    if (!answer && keptJobQuestion())
        return screen_.present(DetailDialog::keptJobQuestion);
    // Set after the early returns above, because nothing on those paths would reset it and the
    // button would keep its "in progress" title.
    screen_.setRetrying(true);
    // The decision can arrive after the screen is closed. The guarded pointer turns null then, and
    // the callback does nothing instead of touching a destroyed object.
    QPointer<TranscriptionDetailViewModel> screen(&screen_);
    auto decided = [screen] {
        if (screen)
            screen->setRetrying(false);
    };
    // Both calls take the same callback, so the retry flag is cleared once AppState reports its
    // decision, with or without an answer.
    if (answer)
        return appState_.transcribeAnswered(transcription_, *answer, decided);
    appState_.retryTranscription(transcription_, decided);
}

std::optional<QString> DetailToolbarModel::keptJobQuestion() const
{
    return MeetingActionGate::now(MeetingAction::transcribe, *transcription_).question;
}

void DetailToolbarModel::workshopButton()
{
    screen_.present(CloudAuthService::shared().isLoggedIn() ? DetailDialog::armWorkshop : DetailDialog::loginRequired);
}

void DetailToolbarModel::startAsWorkshop(bool openWorkshop, bool asked)
{
    // Uses the retry flag as retryTranscription does, with the same guard against a screen closed
    // before the callback. The gate's question is not asked here; `asked` passes on whether the
    // dialog already did.
    screen_.setRetrying(true);
    QPointer<TranscriptionDetailViewModel> screen(&screen_);
    appState_.transcribeAsWorkshop(transcription_, openWorkshop, asked, [screen] {
        if (screen)
            screen->setRetrying(false);
    });
}

void DetailToolbarModel::reTranscribeEntry()
{
    screen_.present(CloudAuthService::shared().isLoggedIn() ? DetailDialog::reTranscribeConfirm : DetailDialog::loginRequired);
}

QString DetailToolbarModel::costDialogMessage(bool asksToContinue) const
{
    // Requests the text without its closing question, so the summary notice can still be added and
    // the question, if wanted, remains the last line.
    QString message = costDialogMessage(transcription_->duration(), CloudAuthService::shared().balanceCents(),
        transcription_->hasUserEdits(), false);
    // A summary on its way was asked of the transcript the new run replaces:
    // it is charged all the same, and its answer may no longer be taken.
    if (AnalysisCalls::inFlight(transcription_->id(), AnalysisCalls::Kind::summary))
        message += QLatin1Char('\n')
            + localized("Eine Zusammenfassung des Meetings läuft beim Server und wird berechnet; sie gilt dem bisherigen "
                        "Transkript, und ihre Antwort wird womöglich nicht übernommen.");
    if (asksToContinue)
        message += QLatin1Char('\n') + localized("Fortfahren?");
    return message;
}

void DetailToolbarModel::convertEntry() { screen_.present(DetailDialog::convertWorkshop); }

void DetailToolbarModel::convertToWorkshop(bool openWorkshop)
{
    // The conversion comes first, so the summary request and the speaker window both start after
    // AppState was told to convert the meeting. Unlike openSpeakerAssignment(true), this leaves
    // the context preset alone.
    appState_.convertToWorkshop(transcription_, openWorkshop);
    triggerAutoSummaryIfNeeded();
    appState_.setSpeakerAssignmentTranscription(transcription_);
    WindowRegistry::shared().open(WindowIdentifiers::speakerAssignment);
}

void DetailToolbarModel::revertEntry() { screen_.present(DetailDialog::revertWorkshop); }

void DetailToolbarModel::revertWorkshop() { appState_.revertWorkshop(*transcription_); }

void DetailToolbarModel::cancelTranscription() { appState_.cancelTranscription(transcription_); }
