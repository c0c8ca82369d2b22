/*
 * Converts recorded WAV files to MP3 one at a time, then passes each meeting to the transcription
 * queue or marks it complete. A job needs its snapshot from keepSnapshot() before enqueue(), since
 * startNext() skips an id without one. Control runs from drain() through startNext(), convert(),
 * converted() and handOver() to finished(), which schedules startNext() again. draining_ stays
 * true along that whole chain, so each path out of a started job must reach finished(), or the
 * queue stands still. Records are fetched again by id after a wait, because the meeting may be
 * deleted meanwhile.
 */
#include "app/pipeline/ConversionQueue.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "app/pipeline/PipelineSupport.h"
#include "app/pipeline/TranscriptionQueue.h"
#include "core/FutureContinuation.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/ConverterError.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MeetingAudio.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/MP3ConverterService.h"
#include "services/store/DatabaseService.h"

#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";

void logInfo(const QString& s) { AppLogger::shared().info(s, kLogSource); }
void logWarning(const QString& s) { AppLogger::shared().warning(s, kLogSource); }

DatabaseService& db() { return DatabaseService::shared(); }
}

ConversionQueue::ConversionQueue(AppState& state, TranscriptionQueue& transcriptions, QObject* parent)
    : QObject(parent)
    , state_(state)
    , transcriptions_(transcriptions)
{
}

// A second snapshot for the same id replaces the first. It stays until the conversion succeeds,
// the record turns out to be missing or forget() is called, which is what makes a retry possible
// after a failure or a cancel.
void ConversionQueue::keepSnapshot(const QUuid& id, const PendingConversion& snapshot) { pending_.insert(id, snapshot); }

// Appends without looking for a duplicate; retry() does that check itself before it comes here.
void ConversionQueue::enqueue(const QUuid& id)
{
    queue_.append(id);
    drain();
}

// Works only while the snapshot and its WAV file both exist. Without them the snapshot is dropped
// and the meeting gets an error message, but its status stays as it was.
void ConversionQueue::retry(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription)
        return;
    const QUuid id = transcription->id();
    if (runningID_ == id || queue_.contains(id)) {
        logInfo(QStringLiteral("retryConversion: Job laeuft bereits oder wartet — kein Doppel-Enqueue"));
        return;
    }
    const auto it = pending_.constFind(id);
    if (it != pending_.constEnd() && QFileInfo::exists(it->wavURL)) {
        // The status is set and saved before the job is queued, so the meeting already shows as
        // converting while it waits behind others.
        transcription->setStatus(TranscriptionStatus::converting);
        transcription->setErrorMessage(std::nullopt);
        db().save();
        state_.setNavigateToTranscription(transcription);
        enqueue(id);
        return;
    }
    forget(id);
    transcription->setErrorMessage(localized("Keine Audio-Datei vorhanden"));
    db().save();
}

// Does not stop a conversion that is running; its completion then works with the copy of the
// snapshot it captured.
void ConversionQueue::forget(const QUuid& id)
{
    pending_.remove(id);
    queue_.removeAll(id);
}

// Returns true only if the job was running or waiting here, so a caller can tell that this queue
// has dealt with it. The snapshot is kept in both cases.
bool ConversionQueue::cancel(Transcription& transcription)
{
    const QUuid id = transcription.id();
    if (runningID_ == id) {
        logInfo(QStringLiteral("cancelTranscription: lokale Konvertierung wird abgebrochen (47-02 Task 2b)"));
        // The member is emptied before cancel() runs, so whatever the cancellation triggers no
        // longer finds a running task. draining_ is left alone: the next job starts only when the
        // cancelled conversion has reported back through converted().
        if (const CancellationTokenPtr task = std::exchange(runningTask_, nullptr))
            task->cancel();
        runningID_.reset();
        PipelineSupport::markCancelled(transcription);
        state_.transcriptionActivity().setConvertingTranscriptionID(std::nullopt);
        state_.transcriptionActivity().setConvertProgress(std::nullopt);
        db().save();
        return true;
    }
    if (queue_.contains(id)) {
        logInfo(QStringLiteral("cancelTranscription: wartenden Konvertier-Job aus der FIFO entfernt (49-02)"));
        queue_.removeAll(id);
        PipelineSupport::markCancelled(transcription);
        db().save();
        return true;
    }
    return false;
}

// Keeps drain() from starting a new chain; jobs can still be queued meanwhile, and release()
// starts them.
void ConversionQueue::hold() { held_ = true; }

void ConversionQueue::release()
{
    held_ = false;
    drain();
}

void ConversionQueue::drain()
{
    // While a chain runs, a new job needs no start of its own: it is already in queue_, and the
    // chain picks it up when its turn comes.
    if (draining_ || held_)
        return;
    draining_ = true;
    startNext();
}

// Skips jobs that cannot run and starts the first that can. With A and B queued and no snapshot
// for A, A is logged and dropped, B starts and the function returns with draining_ still true;
// when B has ended it is called again, finds the queue empty and clears the flag.
void ConversionQueue::startNext()
{
    while (!queue_.isEmpty()) {
        const QUuid id = queue_.takeFirst();
        const auto it = pending_.constFind(id);
        if (it == pending_.constEnd()) {
            logWarning(QStringLiteral("drainConversionQueue: kein Snapshot fuer %1 — Job uebersprungen").arg(TextRules::uuidString(id)));
            continue;
        }
        // A copy, because pending_ may change while the conversion runs.
        const PendingConversion snapshot = *it;
        const std::shared_ptr<Transcription> record = state_.fetchTranscription(id);
        if (!record) {
            logWarning(QStringLiteral("drainConversionQueue: Transcription %1 nicht gefunden — Job uebersprungen").arg(TextRules::uuidString(id)));
            pending_.remove(id);
            continue;
        }
        state_.transcriptionActivity().setConvertingTranscriptionID(id);
        runningID_ = id;
        state_.transcriptionActivity().setConvertProgress(0.0);
        convert(record, snapshot);
        return;
    }
    draining_ = false;
}

// Wires one conversion to its callbacks. They hold a QPointer to the queue and do nothing once it
// is gone, and the token ties them to this run of the job.
void ConversionQueue::convert(const std::shared_ptr<Transcription>& record, const PendingConversion& snapshot)
{
    const QUuid id = record->id();
    const CancellationTokenPtr token = CancellationToken::create();
    // Stored before the converter is called, so cancel() and converted() find the token from the
    // start.
    runningTask_ = token;
    QPointer<ConversionQueue> self(this);
    auto progress = [self, token](double fraction) {
        // Progress that arrives after a cancel is ignored; it would bring back the value cancel()
        // has just cleared.
        if (self && !token->isCancelled())
            self->state_.transcriptionActivity().setConvertProgress(fraction);
    };
    auto completion = [self, token, id, snapshot](std::optional<ConverterError> error) {
        // The name the MP3 took, where a second save took the first.
        if (self)
            self->converted(token, id, self->pending_.value(id, snapshot), error);
    };
    // A second save of one title meanwhile took the name: the meeting points
    // at the name its whole MP3 took.
    auto took = [self, id](const QString& path) {
        if (!self)
            return;
        // Updates the snapshot too, since the completion reads it from pending_ and needs the
        // final name for the duration and the messages.
        if (auto it = self->pending_.find(id); it != self->pending_.end())
            it->saveURL = path;
        if (const std::shared_ptr<Transcription> r = self->state_.fetchTranscription(id)) {
            if (r->audioURL() != QUrl::fromLocalFile(path)) {
                r->setAudioURL(QUrl::fromLocalFile(path));
                db().save();
            }
        }
    };
    // Another meeting's name stays its own, its file written or not.
    auto reserved = [id](const QString& path) {
        // The path counts as taken only if a meeting other than this one names it; the meeting's
        // own entry must not block its own file.
        for (const auto& t : MeetingAudio::meetingsNaming(path))
            if (t->id() != id)
                return true;
        return false;
    };
    const QPointer<FFmpegRunner> runner
        = MP3ConverterService().convert(snapshot.wavURL, snapshot.saveURL, progress, completion, took, reserved);
    // The runner is watched through a QPointer because it may be gone by the time the user
    // cancels.
    if (runner)
        token->setOnCancel([runner] {
            if (runner)
                runner->cancel();
        });
}

// Ends a conversion in one of three ways. A cancel leaves the record alone, an error marks it
// failed, and both keep the snapshot for a retry; a success deals with the recording, drops the
// snapshot and goes on to handOver(), which takes over the duty to reach finished().
void ConversionQueue::converted(const CancellationTokenPtr& token, const QUuid& id, const PendingConversion& snapshot,
    const std::optional<ConverterError>& error)
{
    // Both members are cleared only if they still belong to this job, as cancel() may have emptied
    // them already.
    if (runningTask_ == token)
        runningTask_.reset();
    if (runningID_ == id)
        runningID_.reset();
    TranscriptionActivityState& activity = state_.transcriptionActivity();
    if (activity.convertingTranscriptionID() == id) {
        activity.setConvertProgress(std::nullopt);
        activity.setConvertingTranscriptionID(std::nullopt);
    }
    // A conversion that finished just as it was cancelled still counts as
    // cancelled: the canceller has already written the record's status.
    if (token->isCancelled() || (error && error->kind() == ConverterError::Case::cancelled)) {
        logInfo(QStringLiteral("runSaveConversion: lokale Konvertierung abgebrochen"));
    } else if (error) {
        if (const std::shared_ptr<Transcription> r = state_.fetchTranscription(id)) {
            r->setStatus(TranscriptionStatus::failed);
            r->setErrorMessage(L10n::errorSaving(error->description()));
            db().save();
            AppLogger::shared().error(
                QStringLiteral("runSaveConversion: Save fehlgeschlagen fuer '%1': %2").arg(r->title(), error->description()), kLogSource);
            AppLogger::shared().flush();
        }
    } else {
        logInfo(QStringLiteral("runSaveConversion: MP3-Konvertierung erfolgreich — ") + QFileInfo(snapshot.saveURL).fileName());
        // A meeting the library does not hold (it writes nothing, or its save
        // failed) would leave the MP3 where no list shows it: the recording
        // stays where the next start offers it again.
        // Once a later save stores it, the meeting holds the recording: an
        // offer of it then would make a second meeting and pay again.
        const std::shared_ptr<Transcription> r = state_.fetchTranscription(id);
        if (!r || r->isPersisted())
            dropRecording(snapshot.wavURL);
        else
            dropRecordingOnceStored(id, snapshot.wavURL);
        // The snapshot passed in is a copy made by the completion, so it stays valid for
        // handOver() after this removal.
        pending_.remove(id);
        return handOver(id, snapshot);
    }
    finished();
}

// The two marker files go with the WAV, so none is left behind for a recording that no longer
// exists. QFile::remove() merely returns false for a file that is not there.
void ConversionQueue::dropRecording(const QString& wavURL)
{
    QFile::remove(wavURL);
    QFile::remove(AudioRecorderService::unsavedMarker(wavURL));
    QFile::remove(AudioRecorderService::brokenMarker(wavURL));
}

// Waits for a save that really stores the meeting and looks again after each didSave until then.
// The watch object owns the connection: deleting it ends the waiting, and as a child of the queue
// it also goes when the queue does.
void ConversionQueue::dropRecordingOnceStored(const QUuid& id, const QString& wavURL)
{
    ModelContext& context = db().modelContext();
    auto* watch = new QObject(this);
    const auto look = [this, watch, id, wavURL] {
        const std::shared_ptr<Transcription> r = state_.fetchTranscription(id);
        // A meeting deleted before it was stored leaves the recording to the offer.
        if (r && !r->isPersisted())
            return;
        if (r) {
            logInfo(QStringLiteral("runSaveConversion: '%1' is stored now; its recording goes").arg(r->title()));
            dropRecording(wavURL);
        }
        watch->deleteLater();
    };
    connect(&context, &ModelContext::didSave, watch, look);
}

// Decides by the snapshot whether the meeting is transcribed or just kept. A meeting deleted
// during the conversion ends here, and the queue moves on.
void ConversionQueue::handOver(const QUuid& id, const PendingConversion& snapshot)
{
    if (!state_.fetchTranscription(id))
        return finished();
    if (snapshot.transcribe)
        return queueForTranscription(id);
    completeWithoutTranscription(id, snapshot.saveURL);
}

// Checks the credit before any upload. The meeting is registered as waiting before the balance is
// requested, and creditArrived() must confirm that wait when the answer comes; if it does not,
// nothing is started.
void ConversionQueue::queueForTranscription(const QUuid& id)
{
    transcriptions_.awaitCredit(id);
    PipelineSupport::withRefreshedBalance(this, [this, id](std::optional<qint64> balance) {
        if (!transcriptions_.creditArrived(id))
            return finished();
        const std::shared_ptr<Transcription> record = state_.fetchTranscription(id);
        if (!record)
            return finished();
        // No balance at all means signed out, which is kept apart from a balance that is too low:
        // the user sees a different message.
        if (!balance) {
            PipelineSupport::failSignedOut(*record);
            db().save();
            logWarning(QStringLiteral("runSaveConversion: signed out — the meeting waits for its retry"));
            state_.setLastError(PipelineSupport::signedOutText());
            state_.presentUserError(PipelineSupport::signedOutText(), {}, record);
            return finished();
        }
        const qint64 cents = *balance;
        // A balance exactly at the minimum is enough.
        if (cents >= PipelineSupport::minimumCreditCents) {
            record->setStatus(TranscriptionStatus::uploading);
            state_.setNavigateToTranscription(record);
            transcriptions_.enqueue({record, false, false});
            state_.setFlashToastMessage(localized("Transkription gestartet"));
        } else {
            record->setStatus(TranscriptionStatus::failed);
            record->setErrorMessage(L10n::insufficientBalance(PipelineSupport::euros(cents)));
            db().save();
            logWarning(QStringLiteral("runSaveConversion: Guthaben reicht nicht aus — Eintrag bleibt als .failed retrybar (REC-SAFE-01)"));
            state_.presentInsufficientBalance();
        }
        finished();
    });
}

// Marks the meeting complete first and saves only after the duration has been read. An unreadable
// duration is no failure: the file is then not noted, but the save and the message still follow.
void ConversionQueue::completeWithoutTranscription(const QUuid& id, const QString& saveURL)
{
    if (const std::shared_ptr<Transcription> record = state_.fetchTranscription(id))
        record->setStatus(TranscriptionStatus::complete);
    FutureContinuation::onFinished(FFmpegDuration::load(saveURL), this, [this, id, saveURL](std::optional<double> seconds) {
        if (const std::shared_ptr<Transcription> record = state_.fetchTranscription(id)) {
            if (seconds)
                MeetingAudio::noteFile(*record, *seconds);
            // Said as saved only when it was: a library that writes nothing
            // (or a full disk) keeps the meeting out of the file, and the band
            // above the columns says why.
            const bool saved = db().save() && record->isPersisted();
            // completeBaseName() cuts only the last suffix, so a title with a dot survives:
            // Team.2.mp3 becomes Team.2 and gets .mp3 again.
            const QString file = QFileInfo(saveURL).completeBaseName() + QStringLiteral(".mp3");
            if (saved) {
                state_.showNotification(localized("Meeting gespeichert"), file);
                state_.setFlashToastMessage(localized("Aufnahme gespeichert"));
            } else {
                logWarning(QStringLiteral("runSaveConversion: '%1' not saved in the library; the recording stays for the next start").arg(file));
                state_.showNotification(localized("Meeting nicht gespeichert"), file);
                state_.setFlashToastMessage(localized("Aufnahme nicht gespeichert"));
            }
        }
        finished();
    });
}

// The common end of each started job, whether it succeeded, failed or was cancelled. Monitoring is
// started again first, then the next job is scheduled through later() instead of being called from
// inside the callback of the last one.
void ConversionQueue::finished()
{
    state_.recordingBackend().startMonitoring();
    PipelineSupport::later(this, [this] { startNext(); });
}
