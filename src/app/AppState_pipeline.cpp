// The recording pipeline of AppState: the save flow with its conversion queue,
// the transcription queue and its job, cancelling, and how the pipeline speaks
// to the user. Records are referred to by id across every asynchronous step
// and looked up again afterwards: a record deleted meanwhile ends the work
// quietly.

#include "app/AppState.h"
#include "core/FutureContinuation.h"
#include "core/SettingsKeys.h"

#include "app/TranscriptionActivityState.h"
#include "app/RecordingFileName.h"
#include "app/WindowIdentifiers.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/NotificationService.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "platform/AppLogger.h"
#include "services/cloud/AssemblyAIService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MP3ConverterService.h"
#include "services/speakers/SpeakerConfirmationService.h"
#include "services/speakers/SpeakerConfirmationTicker.h"
#include "core/TextRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <filesystem>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";
// Credit gates compare against this inclusively: a balance of 49 cents is refused, 50 cents lets
// the job through.
constexpr qint64 kMinimumCreditCents = 50;
// Exactly 250 * 1048576 bytes. The test in prepareUploadURL is strict, so a file of precisely this
// size still goes up uncompressed.
constexpr qint64 kCompressAboveBytes = 262144000;

void logInfo(const QString& s) { AppLogger::shared().info(s, kLogSource); }
void logWarning(const QString& s) { AppLogger::shared().warning(s, kLogSource); }
void logError(const QString& s) { AppLogger::shared().error(s, kLogSource); }

QString idText(const QUuid& id) { return TextRules::uuidString(id); }
// Cents become a fixed two-digit amount with a point, whatever the system locale: 1234 gives
// "12.34" and 5 gives "0.05".
QString euros(qint64 cents) { return QString::asprintf("%.2f", double(cents) / 100.0); }
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

DatabaseService& db() { return DatabaseService::shared(); }

// The explicit choice wins, then the stored default, then German. Only absence moves on to the
// next source: an empty string that is present is returned as it is.
QString resolvedLanguage(const std::optional<QString>& language)
{
    if (language)
        return *language;
    if (const std::optional<QString> stored = UserDefaults::standard().string(SettingsKeys::assemblyAIDefaultLanguage))
        return *stored;
    return QStringLiteral("de");
}

// The count the job asks the service for: an open workshop lets it decide, a
// keynote has a speaker and an audience.
std::optional<qint64> speakersForJob(const Transcription& record, std::optional<qint64> otherwise)
{
    // Automatic detection is checked before workshop mode, so a record with both flags gets no
    // fixed count. An empty result means the request carries no speaker number at all.
    if (record.autoDetectSpeakers())
        return std::nullopt;
    if (record.isWorkshopMode())
        return 2;
    return otherwise;
}

// A cancelled record shares the raw status "failed" with real errors; the message alone tells them
// apart. Nothing is saved here, so the caller has to save afterwards.
void markCancelled(Transcription& record)
{
    record.setStatusRaw(QStringLiteral("failed"));
    record.setErrorMessage(localized("Manuell abgebrochen"));
}

// Later steps run from the event loop, never inside the call that ended the
// previous one: a cancel that ends a job synchronously must finish its own
// bookkeeping before the next job takes over the shared state.
void later(QObject* context, std::function<void()> fn)
{
    // Qt drops the queued call if the context object is destroyed before the event loop reaches
    // it, so fn does not run against a dead context.
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
}

// ---------------------------------------------------------------------------
// Lookups

std::shared_ptr<Transcription> AppState::fetchTranscription(const QUuid& id) const
{
    // A null id is answered without querying the store, so callers treat "no id" and "record
    // deleted" the same way, as a null pointer.
    if (id.isNull())
        return nullptr;
    const auto found = db().modelContext().fetch<Transcription>([&](const Transcription& t) { return t.id() == id; });
    return found.empty() ? nullptr : found.front();
}

AssemblyAIService& AppState::assemblyAI()
{
    // Created on first use and given this object as its Qt parent, which deletes it together with
    // AppState.
    if (!assemblyAI_)
        assemblyAI_ = new AssemblyAIService(this);
    return *assemblyAI_;
}

// Runs next once the refresh has reported back, and only while AppState still exists. Callbacks
// handed in here therefore use their own self pointer without checking it again. No success flag
// comes through, so next works with whatever balance the service holds at that moment.
void AppState::withRefreshedBalance(std::function<void(qint64)> next)
{
    QPointer<AppState> self(this);
    CloudAuthService::shared().refreshBalance([self, next = std::move(next)] {
        if (self)
            next(CloudAuthService::shared().balanceCents());
    });
}

// ---------------------------------------------------------------------------
// Save flow

void AppState::beginSave(const QString& filename, bool transcribe, const std::optional<QString>& language)
{
    // Without a pending recording there is nothing to save. This also makes a second call
    // harmless, because the first one clears the pending path further down.
    if (!pendingWavURL_)
        return;
    requestNotificationAuthorizationIfNeeded();
    // Copied out because the member is emptied before the conversion gets to use the path.
    const QString wav = *pendingWavURL_;
    logInfo(QStringLiteral("beginSave: filename=%1, transcribe=%2, wav=%3")
                .arg(filename, boolText(transcribe), QFileInfo(wav).fileName()));

    const QString saveURL = MP3ConverterService().getAutoSaveURL(RecordingFileName::fileBaseForTitle(filename));
    // The language is settled here and stored in the record; the later transcription job reads it
    // from the record, not from the current settings.
    std::shared_ptr<Transcription> record
        = Transcription::create(filename, Clock::shared().now(), resolvedLanguage(language));
    // The list of selected customers takes precedence; the single selection counts only when that
    // list is empty.
    if (!selectedCustomers_.isEmpty())
        record->setCustomers(selectedCustomers_);
    else
        record->setCustomer(selectedCustomer_);
    db().modelContext().insert(record);
    db().save();

    // The audio URL already names the MP3 that the conversion has yet to write. A set URL is
    // therefore no proof that the file exists, which is why transcribeExisting and
    // retryTranscription look at pendingConversions first.
    record->setAudioURL(QUrl::fromLocalFile(saveURL));
    record->setStatusRaw(QStringLiteral("converting"));
    stampSessionState(*record);
    db().save();

    // The snapshot has to be in place before the id is queued, since drainNextConversion skips ids
    // that have none. It outlives a failed or cancelled conversion, and that is what makes
    // retryConversion possible.
    pendingConversions.insert(record->id(), PendingConversion {wav, saveURL, transcribe, language});
    setNavigateToTranscription(record);
    setShowReviewSheet(false);
    // From here on the snapshot is what remembers the WAV path, and the recorder is free to take
    // the next recording.
    setPendingWavURL(std::nullopt);
    setPendingFilename(QString());
    closeRecorderWindow();

    conversionQueue.append(record->id());
    drainConversionQueue();
}

// Moves the choices made for this recording into the record. Workshop mode, automatic detection
// and the main speaker are used up by it and reset, so a second stamp would write their defaults;
// participants, speaker count and customers stay selected.
void AppState::stampSessionState(Transcription& record)
{
    record.setExpectedParticipants(QStringList(selectedParticipants_.begin(), selectedParticipants_.end()));
    // A count below 1 means that no number was chosen and is stored as absent: 0 becomes no value,
    // 3 stays 3.
    record.setSpeakersExpected(speakerCount_ >= 1 ? std::optional<qint64>(speakerCount_) : std::nullopt);
    record.setIsWorkshopMode(isWorkshopMode_);
    setIsWorkshopMode(false);
    record.setAutoDetectSpeakers(autoDetectSpeakers_);
    setAutoDetectSpeakers(false);

    // A name made of spaces and tabs alone trims to nothing and is treated as if no main speaker
    // had been entered.
    const QString mainSpeaker = TextRules::trimSpacesAndTabs(pendingWorkshopMainSpeaker_.value_or(QString()));
    if (!mainSpeaker.isEmpty()) {
        const auto people = db().fetchAllParticipants();
        Customer* firstCustomer = selectedCustomers_.isEmpty() ? nullptr : selectedCustomers_.first();
        // People created here are not looked up again within the same stamp.
        auto resolve = [&](const QString& name) -> StoredParticipant* {
            // Names are compared without regard to case, so "anna" finds an existing "Anna" and no
            // second person is created.
            const QString lower = name.toLower();
            for (const auto& p : people)
                if (p->name().toLower() == lower)
                    return p.get();
            // A new person is tied to the first selected customer, or to none when the list is
            // empty. It is inserted and saved before its raw pointer is handed out.
            auto created = StoredParticipant::create(name, std::nullopt, std::nullopt, firstCustomer);
            db().modelContext().insert(created);
            db().save();
            return created.get();
        };
        // The main speaker comes first in the list and is left out of the rest. With main speaker
        // "Anna" and the selection "anna" and "Ben", the attendees are Anna and Ben, not Anna
        // twice.
        QList<StoredParticipant*> attendees {resolve(mainSpeaker)};
        const QString mainLower = mainSpeaker.toLower();
        for (const QString& name : std::as_const(selectedParticipants_))
            if (name.toLower() != mainLower)
                attendees.append(resolve(name));
        record.setAttendees(attendees);
        record.setSmartDefaultApplied(true);
    }
    setPendingWorkshopMainSpeaker(std::nullopt);
}

// Queues a conversion again from its snapshot. This works as long as the original WAV is still
// there; only a successful conversion deletes that file.
void AppState::retryConversion(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription)
        return;
    const QUuid id = transcription->id();
    // A second entry for the same id would convert the same WAV to the same target twice, so a
    // running or waiting conversion ends the request here.
    if (localConvertTranscriptionID == id || conversionQueue.contains(id)) {
        logInfo(QStringLiteral("retryConversion: Job laeuft bereits oder wartet — kein Doppel-Enqueue"));
        return;
    }
    const auto it = pendingConversions.constFind(id);
    if (it != pendingConversions.constEnd() && QFileInfo::exists(it->wavURL)) {
        // The old error is cleared and the state saved before the id is queued, because draining
        // may start the conversion within this same call.
        transcription->setStatusRaw(QStringLiteral("converting"));
        transcription->setErrorMessage(std::nullopt);
        db().save();
        setNavigateToTranscription(transcription);
        conversionQueue.append(id);
        drainConversionQueue();
        return;
    }
    // Without a snapshot or without its WAV there is nothing left to convert. The leftovers are
    // dropped and the reason is written to the record, while its status stays as it was.
    clearPendingConversion(id);
    transcription->setErrorMessage(localized("Keine Audio-Datei vorhanden"));
    db().save();
}

// Forgets the snapshot and any waiting entry for the id. A conversion that is already running is
// not stopped by this; that is the task of cancelTranscription.
void AppState::clearPendingConversion(const QUuid& id)
{
    pendingConversions.remove(id);
    conversionQueue.removeAll(id);
}

// Copies the pending recording to the desktop without converting it or creating a record. On
// failure the pending state and the review sheet stay untouched, so the user can try again; the
// source WAV is not deleted in either case.
void AppState::saveWavToDesktop()
{
    if (!pendingWavURL_)
        return;
    logInfo(QStringLiteral("saveWavToDesktop: emergency-save to ~/Desktop"));
    const QString wav = *pendingWavURL_;
    const QString folder = Paths::desktopDir();
    // An empty title falls back to the WAV's own name without its last suffix: "a.b.wav" gives
    // "a.b".
    QString name = pendingFilename_.isEmpty() ? QFileInfo(wav).completeBaseName() : pendingFilename_;
    // The name is the user's title: it must stay one file inside the desktop folder.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A NUL inside the title would cut the path short as soon as it reaches the system as a C
    // string.
    name.remove(QChar(0));
    const QString target = QDir(folder).filePath(name + QStringLiteral(".wav"));

    // Copy beside the target, then rename over it: a copy that fails half-way
    // leaves an existing file of that name as it was.
    QString error;
    QDir().mkpath(folder);
    // The partial file sits in the target folder so that the rename stays on one file system. The
    // random id keeps the name free, which matters because QFile::copy refuses to overwrite an
    // existing file.
    const QString partial = QDir(folder).filePath(QStringLiteral(".%1.%2.part").arg(name, TextRules::uuidString(QUuid::createUuid())));
    QFile source(wav);
    if (!source.copy(partial)) {
        error = source.errorString();
    } else {
        std::error_code ec;
        // The standard rename replaces an existing target, whereas QFile::rename would refuse to.
        // The error_code overload reports failure through ec and does not throw.
        std::filesystem::rename(partial.toStdString(), target.toStdString(), ec);
        if (ec) {
            error = QString::fromStdString(ec.message());
            QFile::remove(partial);
        }
    }

    if (!error.isEmpty()) {
        const QString text = L10n::wavBackupFailed(error);
        setLastError(text);
        presentUserError(text, {});
        return;
    }
    logInfo(QStringLiteral("saveWavToDesktop: success — ") + target);
    // Flushed at once so that the line on where the recording was written does not wait in the
    // logger.
    AppLogger::shared().flush();
    setLastError(std::nullopt);
    setShowReviewSheet(false);
    setPendingWavURL(std::nullopt);
    setPendingFilename(QString());
    setShowSaveSuccess(true);
    // The success notice disappears after 3000 ms. The guarded pointer covers the case that
    // AppState is gone by then.
    QPointer<AppState> self(this);
    Clock::shared().singleShot(3000, this, [self] {
        if (self)
            self->setShowSaveSuccess(false);
    });
    recordingBackend().startMonitoring();
}

// ---------------------------------------------------------------------------
// Conversion queue

void AppState::drainConversionQueue()
{
    // One drain runs at a time. An id appended while it is active needs no start of its own,
    // because the running drain takes it up when its turn comes.
    if (isDrainingConversions)
        return;
    isDrainingConversions = true;
    drainNextConversion();
}

// Starts at most one conversion and returns; the loop turns only to step over entries that cannot
// run. The draining flag stays set until the queue is found empty, so a conversion in progress
// keeps a second drain from starting.
void AppState::drainNextConversion()
{
    while (!conversionQueue.isEmpty()) {
        const QUuid id = conversionQueue.takeFirst();
        const auto it = pendingConversions.constFind(id);
        // Happens when the snapshot was dropped while the id was waiting. The entry is skipped and
        // the next one gets its turn.
        if (it == pendingConversions.constEnd()) {
            logWarning(QStringLiteral("drainConversionQueue: kein Snapshot fuer %1 — Job uebersprungen").arg(idText(id)));
            continue;
        }
        // Taken by value because a successful completion removes the entry from
        // pendingConversions, which would leave the iterator pointing at nothing.
        const PendingConversion snapshot = *it;
        const std::shared_ptr<Transcription> record = fetchTranscription(id);
        if (!record) {
            logWarning(QStringLiteral("drainConversionQueue: Transcription %1 nicht gefunden — Job uebersprungen").arg(idText(id)));
            // The record is gone, so no retry can come for it and its snapshot is dropped as well.
            pendingConversions.remove(id);
            continue;
        }
        // The activity display and the active id are set before the conversion starts, because its
        // completion compares against both in order to clear them.
        transcriptionActivity_->setConvertingTranscriptionID(id);
        localConvertTranscriptionID = id;
        transcriptionActivity_->setConvertProgress(0.0);
        QPointer<AppState> self(this);
        // The next entry starts from the event loop after this one has reported done, which keeps
        // conversions strictly one after another.
        runSaveConversion(record, snapshot.wavURL, snapshot.saveURL, snapshot.transcribe, snapshot.language, [self] {
            if (self)
                later(self, [self] {
                    if (self)
                        self->drainNextConversion();
                });
        });
        return;
    }
    isDrainingConversions = false;
}

// Converts one WAV and settles the record by outcome. The language parameter is ignored because
// the record already carries it. While AppState exists, done is reached on every outcome, either
// here or through finishSaveConversion; without it the queue would stand still.
void AppState::runSaveConversion(const std::shared_ptr<Transcription>& record, const QString& wavURL,
    const QString& saveURL, bool transcribe, const std::optional<QString>& /*language*/, std::function<void()> done)
{
    const QUuid id = record->id();
    const CancellationTokenPtr token = CancellationToken::create();
    // Published so that cancelTranscription can reach the running conversion.
    localConvertTask = token;
    QPointer<AppState> self(this);
    // Reports that arrive after a cancel are dropped; otherwise they would bring back the progress
    // that cancelTranscription has just cleared.
    auto progress = [self, token](double fraction) {
        if (self && !token->isCancelled())
            self->transcriptionActivity_->setConvertProgress(fraction);
    };
    auto completion = [self, token, id, wavURL, saveURL, transcribe, done](std::optional<ConverterError> error) {
        if (!self)
            return;
        // Shared fields are cleared only if they still belong to this conversion. The activity
        // display in particular is also used by prepareUploadURL, which may be showing the
        // compression of another record by now.
        if (self->localConvertTask == token)
            self->localConvertTask.reset();
        if (self->localConvertTranscriptionID == id)
            self->localConvertTranscriptionID.reset();
        if (self->transcriptionActivity_->convertingTranscriptionID() == id) {
            self->transcriptionActivity_->setConvertProgress(std::nullopt);
            self->transcriptionActivity_->setConvertingTranscriptionID(std::nullopt);
        }
        // A conversion that finished just as it was cancelled still counts as
        // cancelled: the canceller has already written the record's status.
        if (token->isCancelled() || (error && error->kind() == ConverterError::Case::cancelled)) {
            logInfo(QStringLiteral("runSaveConversion: lokale Konvertierung abgebrochen"));
        } else if (error) {
            if (const std::shared_ptr<Transcription> r = self->fetchTranscription(id)) {
                // The snapshot and the WAV both stay after a failure, so the record can go through
                // retryConversion.
                r->setStatusRaw(QStringLiteral("failed"));
                r->setErrorMessage(L10n::errorSaving(error->description()));
                db().save();
                logError(QStringLiteral("runSaveConversion: Save fehlgeschlagen fuer '%1': %2").arg(r->title(), error->description()));
                AppLogger::shared().flush();
            }
        } else {
            logInfo(QStringLiteral("runSaveConversion: MP3-Konvertierung erfolgreich — ") + QFileInfo(saveURL).fileName());
            // The WAV is deleted only once the conversion has reported success. Dropping the
            // snapshot with it turns the record into one with ordinary audio: later requests go to
            // the credit gate and no longer back to the conversion.
            QFile::remove(wavURL);
            self->pendingConversions.remove(id);
            // finishSaveConversion takes over restarting the monitoring and calling done.
            // Returning here keeps both from happening a second time below.
            return self->finishSaveConversion(id, saveURL, transcribe, done);
        }
        self->recordingBackend().startMonitoring();
        done();
    };
    const QPointer<FFmpegRunner> runner = MP3ConverterService().convert(wavURL, saveURL, progress, completion);
    // The hook can be set only after convert has returned the runner. It holds a guarded pointer,
    // since the runner may already be deleted when a cancel arrives.
    if (runner)
        token->setOnCancel([runner] {
            if (runner)
                runner->cancel();
        });
}

// Second half of a save, after the MP3 exists. The conversion queue waits until the balance is
// known or the length is read, but not for the transcription, which runs in its own queue.
void AppState::finishSaveConversion(const QUuid& id, const QString& saveURL, bool transcribe, std::function<void()> done)
{
    QPointer<AppState> self(this);
    // Common ending for every branch below; each path runs it once, so monitoring resumes and the
    // next conversion can start.
    auto end = [self, done] {
        if (self)
            self->recordingBackend().startMonitoring();
        done();
    };
    // The record may have been deleted while the conversion ran; then only the common ending is
    // left to do.
    if (!fetchTranscription(id))
        return end();

    if (transcribe) {
        withRefreshedBalance([self, id, end](qint64 cents) {
            const std::shared_ptr<Transcription> record = self->fetchTranscription(id);
            if (!record)
                return end();
            // With enough credit the job enters the transcription queue as a first run, so
            // existing speaker mappings are not reset and no extra compression is asked for.
            if (cents >= kMinimumCreditCents) {
                record->setStatusRaw(QStringLiteral("uploading"));
                self->setNavigateToTranscription(record);
                self->enqueue(QueuedTranscription {record, false, speakersForJob(*record, self->speakerCount_), false});
                self->setFlashToastMessage(localized("Transkription gestartet"));
            } else {
                // The recording itself is already saved. Keeping the record as failed, with the
                // balance in its message, lets the user retry it after topping up.
                record->setStatusRaw(QStringLiteral("failed"));
                record->setErrorMessage(L10n::insufficientBalance(euros(cents)));
                db().save();
                logWarning(QStringLiteral(
                    "runSaveConversion: Guthaben reicht nicht aus — Eintrag bleibt als .failed retrybar (REC-SAFE-01)"));
                self->presentInsufficientBalance();
            }
            end();
        });
        return;
    }

    // The status is set at once but saved together with the length in the callback. A length that
    // cannot be read leaves the duration alone and does not hold back the save or the notice.
    if (const std::shared_ptr<Transcription> record = fetchTranscription(id))
        record->setStatusRaw(QStringLiteral("complete"));
    FutureContinuation::onFinished(FFmpegDuration::load(saveURL), this, [self, id, saveURL, end](std::optional<double> seconds) {
        if (const std::shared_ptr<Transcription> record = self->fetchTranscription(id)) {
            if (seconds)
                record->setDuration(*seconds);
            db().save();
            self->showNotification(localized("Meeting gespeichert"), QFileInfo(saveURL).completeBaseName() + QStringLiteral(".mp3"));
            self->setFlashToastMessage(localized("Aufnahme gespeichert"));
        }
        end();
    });
}

// Fills in a missing length and then calls done, whether or not that worked: an unknown length is
// no reason to stop a transcription. Durations of zero or below count as missing.
void AppState::ensureAudioDuration(const QUuid& id, const QString& audioURL, std::function<void()> done)
{
    const std::shared_ptr<Transcription> record = fetchTranscription(id);
    // A stored value that is not a number counts as known.
    if (!record || !(record->duration() <= 0))
        return done();
    QPointer<AppState> self(this);
    FutureContinuation::onFinished(FFmpegDuration::load(audioURL), this, [self, id, done](std::optional<double> seconds) {
        // Infinite, NaN, zero and negative results are discarded, so they are not stored as a
        // length.
        if (seconds && std::isfinite(*seconds) && *seconds > 0) {
            if (const std::shared_ptr<Transcription> r = self->fetchTranscription(id)) {
                r->setDuration(*seconds);
                db().save();
            }
        }
        done();
    });
}

// ---------------------------------------------------------------------------
// Transcription queue

void AppState::enqueue(QueuedTranscription job)
{
    // The job is added before the flag is checked. If a drain is active it will find the job
    // later; otherwise this call starts one.
    jobQueue.append(std::move(job));
    if (isDraining)
        return;
    isDraining = true;
    drainNextJob();
}

// Runs one job and continues when its done arrives. The flag is cleared only on an empty queue, so
// between two jobs enqueue still just appends.
void AppState::drainNextJob()
{
    if (jobQueue.isEmpty()) {
        isDraining = false;
        return;
    }
    // Once taken from the list, a job is no longer found among the waiting ones; isQueuedOrActive
    // then recognises it by currentTranscription_, which runTranscriptionJob sets within the same
    // call.
    const QueuedTranscription job = jobQueue.takeFirst();
    QPointer<AppState> self(this);
    runTranscriptionJob(job, [self] {
        if (self)
            later(self, [self] {
                if (self)
                    self->drainNextJob();
            });
    });
}

// Covers the transcription queue and the running job, compared by id. Conversions are not
// included, so callers that care about them ask pendingConversions themselves.
bool AppState::isQueuedOrActive(const std::shared_ptr<Transcription>& transcription) const
{
    if (!transcription)
        return false;
    const QUuid id = transcription->id();
    if (currentTranscription_ && currentTranscription_->id() == id)
        return true;
    return std::any_of(jobQueue.begin(), jobQueue.end(),
        [&](const QueuedTranscription& j) { return j.transcription && j.transcription->id() == id; });
}

void AppState::transcribeExisting(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription)
        return;
    const QUuid id = transcription->id();
    // An open snapshot means the MP3 was not finished, so the conversion has to be repeated before
    // anything can be uploaded.
    if (pendingConversions.contains(id))
        return retryConversion(transcription);
    if (!transcription->audioURL())
        return;
    queueAfterCreditGate(transcription, false);
}

// Shared entry for new runs and retries of existing records. The busy check is made before the
// refresh to answer quickly and again after it, because the refresh gives other requests time to
// get in.
void AppState::queueAfterCreditGate(const std::shared_ptr<Transcription>& transcription, bool isRetry)
{
    const QString busy = localized("Diese Aufnahme wartet bereits oder wird transkribiert");
    if (isQueuedOrActive(transcription))
        return setLastError(busy);
    const QUuid id = transcription->id();
    QPointer<AppState> self(this);
    withRefreshedBalance([self, id, busy, isRetry](qint64 cents) {
        const std::shared_ptr<Transcription> record = self->fetchTranscription(id);
        if (!record)
            return;
        // Unlike a fresh start, too little credit leaves the record's status untouched here, so a
        // finished transcript does not turn into a failed one.
        if (cents < kMinimumCreditCents)
            return self->presentInsufficientBalance();
        // A second request may have queued it while the balance was refreshed.
        if (self->isQueuedOrActive(record))
            return self->setLastError(busy);
        record->setStatusRaw(QStringLiteral("uploading"));
        // A retry keeps the record's own count; a new run falls back to the current set-up.
        const std::optional<qint64> count = isRetry || record->speakersExpected() ? record->speakersExpected() : self->speakerCount_;
        // The retry flag also serves as the order to reset mappings. Example for the count above:
        // with 3 in the record both kinds of run use 3; with none in the record and 2 in the
        // set-up, a new run uses 2 and a retry passes none.
        self->enqueue(QueuedTranscription {record, isRetry, speakersForJob(*record, count), false});
    });
}

// Follows the same path as transcribeExisting, with two differences: missing audio is reported to
// the user, and the job discards the old speaker mappings when it starts.
void AppState::retryTranscription(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription)
        return;
    const QUuid id = transcription->id();
    if (pendingConversions.contains(id))
        return retryConversion(transcription);
    if (!transcription->audioURL()) {
        const QString text = localized("Keine Audio-Datei vorhanden");
        setLastError(text);
        presentUserError(text, {});
        return;
    }
    queueAfterCreditGate(transcription, true);
}

void AppState::startTranscription(const QString& audioURL, const QString& title, const std::optional<QString>& language,
    const std::optional<QDateTime>& meetingDate, bool preCompress)
{
    // Without a meeting date the current time is used.
    const QDateTime date = meetingDate.value_or(Clock::shared().now());
    const std::shared_ptr<Transcription> record = db().createTranscription(title, date, selectedCustomer_,
        selectedCustomers_.isEmpty() ? std::nullopt : std::optional<QList<Customer*>>(selectedCustomers_),
        resolvedLanguage(language), true);
    if (!record)
        return;
    const QUuid id = record->id();
    // The duplicate guard hands back a record made moments ago; when that one
    // is already on its way, a second job would upload and charge the same
    // audio twice, and a second stamp would drop its workshop flags.
    const QString busy = localized("Diese Aufnahme wartet bereits oder wird transkribiert");
    // Has to come before the URL and the stamp below, since both would change a record that
    // another job is already working on.
    if (isQueuedOrActive(record) || pendingConversions.contains(id))
        return setLastError(busy);

    record->setAudioURL(QUrl::fromLocalFile(audioURL));
    stampSessionState(*record);

    QPointer<AppState> self(this);
    withRefreshedBalance([self, id, preCompress, busy](qint64 cents) {
        const std::shared_ptr<Transcription> r = self->fetchTranscription(id);
        if (!r)
            return;
        // The record is kept as failed with its audio URL, so the imported file can be retried
        // later without being chosen again.
        if (cents < kMinimumCreditCents) {
            r->setStatusRaw(QStringLiteral("failed"));
            r->setErrorMessage(L10n::insufficientBalance(euros(cents)));
            db().save();
            logWarning(QStringLiteral("Transkription abgebrochen: Guthaben reicht nicht aus (%1 Cent). "
                                      "Aufnahme als .failed-Eintrag gesichert.")
                           .arg(cents));
            self->presentInsufficientBalance();
            return;
        }
        if (self->isQueuedOrActive(r))
            return self->setLastError(busy);
        r->setStatusRaw(QStringLiteral("uploading"));
        self->setNavigateToTranscription(r);
        self->enqueue(QueuedTranscription {r, false, speakersForJob(*r, self->speakerCount_), preCompress});
    });
}

// ---------------------------------------------------------------------------
// Transcription job

void AppState::endRunningJob(const QUuid& id, bool clearProgress)
{
    if (!currentTranscription_ || currentTranscription_->id() != id)
        return;
    setIsTranscribing(false);
    if (clearProgress)
        transcriptionActivity_->setProgress(QVariant());
    setCurrentTranscription(nullptr);
    setTranscriptionStartedAt(std::nullopt);
    setEstimatedTranscriptionTotal(std::nullopt);
}

// The retry is queued and not run directly. An error is presented before endRunningJob has cleared
// the job, so an immediate retry would find the record still active and be refused as busy.
std::function<void()> AppState::retryActionFor(const std::shared_ptr<Transcription>& record)
{
    QPointer<AppState> self(this);
    return [self, record] {
        if (self)
            later(self, [self, record] {
                if (self)
                    self->retryTranscription(record);
            });
    };
}

// Runs one job as a chain of callbacks: read the length, prepare the file, upload and transcribe,
// store the result. Each step fetches the record again through alive, and each ending calls done
// so that the queue moves on.
void AppState::runTranscriptionJob(const QueuedTranscription& job, std::function<void()> done)
{
    // The queued pointer can outlive its record in the store, so the record is looked up afresh. A
    // deleted record, or one without audio, ends the job before any shared state is touched.
    const std::shared_ptr<Transcription> record = job.transcription ? fetchTranscription(job.transcription->id()) : nullptr;
    if (!record || !record->audioURL())
        return done();
    const QUuid id = record->id();
    const QString audioURL = record->audioURL()->toLocalFile();
    const CancellationTokenPtr token = CancellationToken::create();
    transcriptionTask = token;

    setIsTranscribing(true);
    // The clock starts before a possible compression, so the measured processing time covers the
    // whole job and not just the work of the service.
    setTranscriptionStartedAt(Clock::shared().now());
    transcriptionActivity_->setProgress(QVariant::fromValue(TranscriptionProgress::uploading(0, 0)));
    record->setStatusRaw(QStringLiteral("uploading"));
    setCurrentTranscription(record);

    if (job.resetMappings) {
        record->setErrorMessage(std::nullopt);
        // The loop walks over a local copy of the list, so deleting mappings from the store cannot
        // disturb it. The record's own list is emptied afterwards so that it holds no removed
        // entries.
        const QList<SpeakerMapping*> mappings = record->speakerMappings();
        for (SpeakerMapping* m : mappings)
            db().modelContext().remove(m);
        record->setSpeakerMappings({});
        db().save();
    }

    QPointer<AppState> self(this);
    // Every later step starts here: a cancelled job ends without touching the
    // record (the canceller has written it), a deleted record ends quietly.
    auto alive = [self, id, token, done]() -> std::shared_ptr<Transcription> {
        if (!self) {
            done();
            return nullptr;
        }
        if (token->isCancelled()) {
            logInfo(QStringLiteral("runTranscriptionJob: Task abgebrochen (TRX-09)"));
            // Usually cancelTranscription has reset the state and this does nothing. When the
            // cancel ends the job synchronously, the job is still the current one and is cleared
            // here first.
            self->endRunningJob(id, false);
            done();
            return nullptr;
        }
        std::shared_ptr<Transcription> r = self->fetchTranscription(id);
        if (!r) {
            self->endRunningJob(id, true);
            done();
        }
        return r;
    };
    // Common failure path. The record is saved before the user hears of it. Missing credit gets
    // its own notice, without a retry action, since trying again at once would be refused at the
    // gate.
    auto fail = [self, id, done](const std::shared_ptr<Transcription>& r, const QString& error, bool insufficientBalance) {
        r->setStatusRaw(QStringLiteral("failed"));
        r->setErrorMessage(error);
        db().save();
        if (insufficientBalance) {
            self->presentInsufficientBalance();
        } else {
            const QString text = L10n::transcriptionFailed(error);
            self->setLastError(text);
            self->presentUserError(text, self->retryActionFor(r));
        }
        self->endRunningJob(id, true);
        done();
    };

    ensureAudioDuration(id, audioURL, [self, id, token, audioURL, job, alive, fail, done] {
        std::shared_ptr<Transcription> r = alive();
        if (!r)
            return;
        // The estimate is based on the file's length once it is known.
        self->setEstimatedTranscriptionTotal(self->estimateTranscriptionSeconds(r->duration()));

        const QList<Customer*> customers = r->customers();
        const std::optional<QStringList> vocabulary = self->collectVocabulary(customers);
        const std::optional<QList<QVariantMap>> spelling = mergeSpellingCorrections(customers);
        const QStringList expected = r->expectedParticipants();
        // An empty list is passed on as absent, so the request contains no list of known speakers
        // instead of an empty one.
        const std::optional<QStringList> known = expected.isEmpty() ? std::nullopt : std::optional<QStringList>(expected);

        self->prepareUploadURL(audioURL, id, job.preCompress, token,
            [self, id, token, job, alive, fail, vocabulary, spelling, known, done](
                std::optional<QString> uploadURL, std::optional<QString> error) {
                // Checked before the path, because a cancelled compression reports neither path
                // nor error. Without this order it would be recorded as a failure with an empty
                // message.
                std::shared_ptr<Transcription> r = alive();
                if (!r)
                    return;
                if (!uploadURL) {
                    logError(QStringLiteral("Compression for upload failed (runTranscriptionJob): ") + error.value_or(QString()));
                    return fail(r, error.value_or(QString()), false);
                }
                AssemblyAIService::Request request;
                request.audioURL = *uploadURL;
                // Counts below 1 mean that nothing was chosen. They are left out of the request
                // and not sent as 0.
                if (job.speakersExpected && *job.speakersExpected >= 1)
                    request.speakersExpected = int(*job.speakersExpected);
                request.language = r->language();
                request.keytermsPrompt = vocabulary;
                request.knownSpeakers = known;
                request.customSpelling = spelling;
                request.title = r->title();

                // Progress writes a status only while this job is the running
                // one and nobody has cancelled it: a late report must never
                // turn a cancelled or failed record back into a running one.
                auto onStatus = [self, id, token](const TranscriptionProgress& p) {
                    if (!self || token->isCancelled() || !self->currentTranscription_
                        || self->currentTranscription_->id() != id)
                        return;
                    self->transcriptionActivity_->setProgress(QVariant::fromValue(p));
                    QString status;
                    switch (p.kind) {
                    case TranscriptionProgress::Case::uploading:
                        status = QStringLiteral("uploading");
                        break;
                    // Retrying and waiting at the service are shown as "transcribing" too.
                    // Completion writes no status here, because applyTranscriptionResult decides
                    // between finished and awaiting speakers.
                    case TranscriptionProgress::Case::retrying:
                    case TranscriptionProgress::Case::queued:
                    case TranscriptionProgress::Case::transcribing:
                        status = QStringLiteral("transcribing");
                        break;
                    case TranscriptionProgress::Case::complete:
                        return;
                    }
                    if (const std::shared_ptr<Transcription> rec = self->fetchTranscription(id))
                        if (rec->statusRaw() != status)
                            rec->setStatusRaw(status);
                };
                self->assemblyAI().transcribe(request, token, onStatus,
                    [self, id, token, alive, fail, done](AssemblyAIService::Outcome outcome) {
                        if (outcome.failure && outcome.failure->isCancelled() && self && !token->isCancelled()) {
                            // Aborted from below without our cancel: treat as cancelled all the same.
                            logInfo(QStringLiteral("runTranscriptionJob: Task abgebrochen (TRX-09)"));
                            self->endRunningJob(id, false);
                            return done();
                        }
                        // Comes before the failure is looked at: an error that merely follows from
                        // a cancel must not replace the canceller's message in the record.
                        std::shared_ptr<Transcription> r = alive();
                        if (!r)
                            return;
                        if (outcome.failure) {
                            const QString error = outcome.failure->description();
                            logError(QStringLiteral("Transcription failed for '%1': %2").arg(r->title(), error));
                            return fail(r, error, outcome.failure->isInsufficientBalance());
                        }
                        // The order matters: applyTranscriptionResult reads
                        // transcriptionStartedAt_, which endRunningJob clears. Completion is shown
                        // last, once the job no longer counts as running.
                        self->applyTranscriptionResult(r, *outcome.result);
                        self->endRunningJob(id, false);
                        self->transcriptionActivity_->setProgress(QVariant::fromValue(TranscriptionProgress::complete()));
                        done();
                    });
            });
    });
}

void AppState::applyTranscriptionResult(const std::shared_ptr<Transcription>& record, const TranscriptionResult& result)
{
    record->setRawTranscriptText(result.text);
    record->setUtterances(result.utterances);
    record->setDuration(result.duration);
    // Feeds the length of the audio and the elapsed time, both in seconds, into later estimates;
    // 90500 ms are passed as 90.5.
    if (transcriptionStartedAt_)
        recordTranscriptionThroughput(result.duration, double(transcriptionStartedAt_->msecsTo(Clock::shared().now())) / 1000.0);

    // A correction during the pre-assignment asks for confirmation by the user. Otherwise
    // finalizeAfterPrefill decides, and it may still leave the speakers open.
    if (runSpeakerPreAssignment(*record, result)) {
        record->setStatusRaw(QStringLiteral("needsSpeakerAssignment"));
        db().save();
        logInfo(QStringLiteral("speaker-crosscheck: Vorbelegung korrigiert — Bestaetigung angefordert"));
    } else {
        finalizeAfterPrefill(*record);
    }

    QString body = record->title();
    // Reads the status and not the branch taken above, since both branches can end with speakers
    // to assign.
    if (record->statusRaw() == QLatin1String("needsSpeakerAssignment"))
        body += QStringLiteral(" - ") + localized("Sprecher zuordnen");
    showNotification(localized("Transkription fertig"), body);
}

// The answer has three forms: a path alone on success, an error text alone on failure, and neither
// when the job was cancelled. The caller has to check for the cancel first.
void AppState::prepareUploadURL(const QString& audioURL, const QUuid& id, bool preCompress, const CancellationTokenPtr& token,
    std::function<void(std::optional<QString>, std::optional<QString>)> done)
{
    const QFileInfo info(audioURL);
    // A missing file counts as size 0 and is passed on unchanged unless compression was requested,
    // so the missing file shows up in the step that follows.
    const qint64 size = info.exists() ? info.size() : 0;
    if (size <= kCompressAboveBytes && !preCompress)
        return done(audioURL, std::nullopt);

    logInfo(QStringLiteral("prepareUploadURL: komprimiere vor Upload (%1 MB, preCompress=%2)")
                .arg(size / 1048576)
                .arg(boolText(preCompress)));
    if (const std::shared_ptr<Transcription> r = fetchTranscription(id))
        r->setStatusRaw(QStringLiteral("converting"));
    // Compression borrows the same display as the local conversion. The callbacks below therefore
    // check the id before they write to it or clear it.
    transcriptionActivity_->setConvertingTranscriptionID(id);
    transcriptionActivity_->setConvertProgress(0.0);

    QPointer<AppState> self(this);
    auto progress = [self, id, token](double fraction) {
        if (self && !token->isCancelled() && self->transcriptionActivity_->convertingTranscriptionID() == id)
            self->transcriptionActivity_->setConvertProgress(fraction);
    };
    const QPointer<FFmpegRunner> compression = MP3ConverterService().compressForUpload(audioURL, progress,
        [self, id, token, done](std::optional<QString> path, std::optional<ConverterError> error) {
            if (!self)
                return;
            if (self->transcriptionActivity_->convertingTranscriptionID() == id) {
                self->transcriptionActivity_->setConvertProgress(std::nullopt);
                self->transcriptionActivity_->setConvertingTranscriptionID(std::nullopt);
            }
            // A job cancelled meanwhile drops its copy and leaves the record to the canceller.
            token->clearOnCancel();
            if (token->isCancelled()) {
                if (path)
                    QFile::remove(*path);
                return done(std::nullopt, std::nullopt);
            }
            if (!path)
                return done(std::nullopt, error ? error->description() : QString());
            if (const std::shared_ptr<Transcription> r = self->fetchTranscription(id))
                r->setStatusRaw(QStringLiteral("uploading"));
            logInfo(QStringLiteral("prepareUploadURL: Komprimierung fertig — ") + QFileInfo(*path).fileName());
            done(path, std::nullopt);
        });
    // From here cancelling the job also stops the compression. The guarded pointer makes the hook
    // do nothing if the runner has already gone.
    token->setOnCancel([compression] {
        if (compression)
            compression->cancel();
    });
}

// Collects the terms of the customers and of the people connected with them. The set removes
// duplicates, which also means that the order of the result is not fixed.
std::optional<QStringList> AppState::collectVocabulary(const QList<Customer*>& customers) const
{
    QSet<QString> terms;
    for (Customer* c : customers)
        for (const QString& t : c->effectiveVocabulary())
            terms.insert(t);
    const auto people = db().modelContext().fetch<StoredParticipant>();
    for (const auto& person : people) {
        bool belongs = false;
        for (Customer* c : customers) {
            if (person->isAssociatedWith(c->id())) {
                belongs = true;
                break;
            }
        }
        // People without a link to one of the customers still count when their exact name is in
        // the current selection.
        if (!belongs)
            belongs = selectedParticipants_.contains(person->name());
        // Someone without custom vocabulary contributes nothing; effectiveVocabulary is not even
        // asked for them.
        if (belongs && !person->customVocabulary().isEmpty())
            for (const QString& t : person->effectiveVocabulary())
                terms.insert(t);
    }
    if (terms.isEmpty())
        return std::nullopt;
    return QStringList(terms.begin(), terms.end());
}

// Joins the spelling rules of several customers and drops repeats. The first occurrence stays, so
// the order follows the customers and their own lists.
std::optional<QList<QVariantMap>> AppState::mergeSpellingCorrections(const QList<Customer*>& customers)
{
    auto valueText = [](const QVariant& v) {
        // Lists need a text form of their own: QVariant turns a list of several strings into an
        // empty string, and rules with different lists would then look the same.
        if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList) {
            QStringList quoted;
            for (const QString& s : v.toStringList())
                quoted << QLatin1Char('"') + s + QLatin1Char('"');
            return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        return v.toString();
    };
    QSet<QString> seen;
    QList<QVariantMap> out;
    for (Customer* c : customers) {
        for (const QVariantMap& rule : c->spellingCorrectionsForAPI()) {
            QStringList entries;
            for (auto it = rule.constBegin(); it != rule.constEnd(); ++it)
                entries << it.key() + QLatin1Char('=') + valueText(it.value());
            // Sorting gives equal rules one common signature. A rule with b set to "z" and a set
            // to the list x, y becomes a=["x", "y"],b=z.
            std::sort(entries.begin(), entries.end(), TextRules::scalarLess);
            const QString signature = entries.join(QLatin1Char(','));
            if (seen.contains(signature))
                continue;
            seen.insert(signature);
            out.append(rule);
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

// ---------------------------------------------------------------------------
// Finishing and notices

void AppState::finalizeAfterPrefill(Transcription& record)
{
    const QList<SpeakerMapping*> mappings = record.speakerMappings();
    bool unique = !record.isWorkshopMode() && !mappings.isEmpty();
    QSet<QUuid> people;
    for (SpeakerMapping* m : mappings) {
        if (!m->participant()) {
            unique = false;
            break;
        }
        people.insert(m->participant()->id());
    }
    // Two speakers mapped to one person shrink the set: three mappings with two distinct people
    // give 2 against 3, and the user has to decide.
    unique = unique && people.size() == mappings.size();
    if (!unique) {
        record.setStatusRaw(QStringLiteral("needsSpeakerAssignment"));
        db().save();
        return;
    }
    SpeakerConfirmationService::markAutoConfirmed(record.id());
    confirmSpeakersAutomatically(record);
    logInfo(QStringLiteral("auto-confirm: alle %1 Sprecher eindeutig — automatisch bestätigt").arg(mappings.size()));
}

void AppState::requestNotificationAuthorizationIfNeeded()
{
    // Desktop notification servers ask nobody for permission; what stays is
    // remembering that the first save has been past this point.
    if (!NotificationService::shared().isAvailable())
        return;
    // This point is reached only with a notification service available. If there is none, the flag
    // stays unset and the next save checks again.
    UserDefaults& defaults = UserDefaults::standard();
    if (defaults.boolOr(SettingsKeys::notificationsAuthRequested, false))
        return;
    defaults.setBool(SettingsKeys::notificationsAuthRequested, true);
    logInfo(QStringLiteral("requestNotificationAuthorizationIfNeeded: einmalige Auth-Anfrage beim ersten Save"));
}

void AppState::focusOrOpenMainWindow()
{
    WindowRegistry& registry = WindowRegistry::shared();
    if (const auto main = registry.mainWindow()) {
        registry.bringToFront(main->handle);
        return;
    }
    // The request is a short pulse. Taking it back after 500 ms makes the next call a change from
    // false to true again.
    setShouldOpenMainWindow(true);
    QPointer<AppState> self(this);
    Clock::shared().singleShot(500, this, [self] {
        if (self)
            self->setShouldOpenMainWindow(false);
    });
}

void AppState::focusOrOpenVoiceMemosWindow(std::function<void(const QString&)> openWindow)
{
    setVoiceMemosOpenedByUser(true);
    WindowRegistry& registry = WindowRegistry::shared();
    for (const WindowInfo& w : registry.windows()) {
        // A registered but hidden window does not count as open; in that case the request goes on
        // to opening one.
        if (w.visible && w.identifier == WindowIdentifiers::voiceMemos) {
            registry.bringToFront(w.handle);
            registry.activateApplication();
            return;
        }
    }
    // The caller's own way of opening the window is preferred, with the registry as the fallback.
    if (openWindow)
        openWindow(WindowIdentifiers::voiceMemos);
    else
        registry.open(WindowIdentifiers::voiceMemos);
}

// ---------------------------------------------------------------------------
// Cancelling

void AppState::cancelTranscription(const std::shared_ptr<Transcription>& transcription)
{
    if (!transcription)
        return;
    const QUuid id = transcription->id();
    if (localConvertTranscriptionID == id) {
        logInfo(QStringLiteral("cancelTranscription: lokale Konvertierung wird abgebrochen (47-02 Task 2b)"));
        // The member is emptied before cancel is called, because cancelling may run the completion
        // at once, and that code inspects the same field. The local pointer keeps the token alive
        // for the duration of the call.
        if (const CancellationTokenPtr task = std::exchange(localConvertTask, nullptr))
            task->cancel();
        localConvertTranscriptionID.reset();
        // Written after the cancel. The completion sees the cancelled token and leaves the status
        // alone, so this entry is the one that remains.
        markCancelled(*transcription);
        transcriptionActivity_->setConvertingTranscriptionID(std::nullopt);
        transcriptionActivity_->setConvertProgress(std::nullopt);
        db().save();
        return;
    }
    if (conversionQueue.contains(id)) {
        logInfo(QStringLiteral("cancelTranscription: wartenden Konvertier-Job aus der FIFO entfernt (49-02)"));
        // Only the place in the queue is given up. The snapshot stays, so retryConversion can
        // queue the recording again.
        conversionQueue.removeAll(id);
        markCancelled(*transcription);
        db().save();
        return;
    }
    const bool running = currentTranscription_ && currentTranscription_->id() == id;
    const auto waiting = [&](const QueuedTranscription& j) { return j.transcription && j.transcription->id() == id; };
    if (!running && std::any_of(jobQueue.begin(), jobQueue.end(), waiting)) {
        logInfo(QStringLiteral("cancelTranscription: wartenden Job aus der Queue entfernt (45-02)"));
        // The job has not started, so there is no token to cancel and no progress to clear;
        // removing the entry is enough.
        jobQueue.removeIf(waiting);
        markCancelled(*transcription);
        db().save();
        return;
    }
    if (running) {
        logInfo(QStringLiteral("cancelTranscription: Task wird abgebrochen (TRX-09)"));
        // Same exchange as for the conversion. The job's next step finds the token cancelled and
        // ends through alive, which calls done and lets the queue continue.
        if (const CancellationTokenPtr task = std::exchange(transcriptionTask, nullptr))
            task->cancel();
        markCancelled(*transcription);
        // The state is cleared here without waiting for the job to notice, so the display changes
        // at once. Doing it again after a synchronous ending changes nothing.
        setIsTranscribing(false);
        setCurrentTranscription(nullptr);
        transcriptionActivity_->setProgress(QVariant());
        setTranscriptionStartedAt(std::nullopt);
        setEstimatedTranscriptionTotal(std::nullopt);
        db().save();
        return;
    }
    logWarning(QStringLiteral("cancelTranscription: Transcription weder wartend noch aktiv — No-Op"));
}
