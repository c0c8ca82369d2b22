#include "app/pipeline/TranscriptionJob.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "app/pipeline/SpeakerHandOver.h"
#include "app/pipeline/TranscriptionVocabulary.h"
#include "core/FutureContinuation.h"
#include "core/TextRules.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "services/attendees/AttendeeDefaultResolver.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MeetingAudio.h"
#include "services/cloud/TranscriptionResult.h"
#include "services/pricing/TranscriptionEtaEstimator.h"
#include "services/pricing/TranscriptionProgress.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "services/store/PaidStepGate.h"

#include <QFuture>
#include <QPointer>

#include <cmath>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";

void logInfo(const QString& s) { AppLogger::shared().info(s, kLogSource); }
void logError(const QString& s) { AppLogger::shared().error(s, kLogSource); }

DatabaseService& db() { return DatabaseService::shared(); }
}

TranscriptionJob::TranscriptionJob(AppState& state, TranscriptionQueue& queue, TranscriptionQueue::QueuedTranscription job,
    CancellationTokenPtr token, QObject* parent)
    : QObject(parent)
    , state_(state)
    , queue_(queue)
    , job_(std::move(job))
    , token_(std::move(token))
{
}

// A job ended by the quit takes its copy along.
TranscriptionJob::~TranscriptionJob() { dropUploadCopy(); }

void TranscriptionJob::start()
{
    const std::shared_ptr<Transcription> record = job_.transcription ? state_.fetchTranscription(job_.transcription->id()) : nullptr;
    if (!record || !record->audioURL())
        return finish();
    id_ = record->id();
    audioURL_ = record->audioURL()->toLocalFile();
    // The last gate before the upload: a job queued before the store was
    // found damaged would otherwise buy a result that cannot be kept.
    if (const auto refusal = PaidStepGate::refusalNow(record.get()))
        return refuse(record, *refusal);
    // A job the meeting keeps is this run's where it fits the meeting as it
    // is (also when answered after the user asked for a new run), or where
    // the user chose to continue it. A start answered late, after the meeting
    // moved on (audio trimmed or replaced, set-up changed), waits for the
    // user's answer; a run the user asked to start anew lets go of it.
    if (const std::optional<QString> kept = record->cloudJobId(); kept && !MeetingActionGate::continuesKeptJob(*record, job_.keptJob)) {
        if (job_.keptJob != KeptJobAnswer::startNew)
            return refuse(record, localized("Die Antwort einer früheren Transkription kam erst an, als sich das Meeting schon "
                                            "geändert hatte (Aufnahme oder Einstellungen). Ihr Auftrag ist vermerkt: „Erneut "
                                            "versuchen“ fragt, ob er fortgesetzt oder neu transkribiert wird."));
        AppLogger::shared().warning(QStringLiteral("Kept job %1 let go: it no longer fits and the user asked for a new one").arg(*kept), kLogSource);
        record->setCloudJobId(std::nullopt);
        record->setCloudJobSetUp(std::nullopt);
        db().save();
    } else if (!kept && record->cloudStartUnanswered() && job_.keptJob != KeptJobAnswer::startNew) {
        // A start's answer never came: the backend may run a job nobody can
        // name, and a new one is paid beside it only when the user says so.
        return refuse(record, localized("Die letzte Transkription dieses Meetings wurde gestartet, aber ihre Antwort kam nie an: "
                                        "sie läuft vielleicht beim Server und wird berechnet. Es wurde nichts Neues hochgeladen: "
                                        "„Erneut versuchen“ fragt, ob eine neue Transkription beginnt."));
    }

    state_.setIsTranscribing(true);
    state_.setTranscriptionStartedAt(Clock::shared().now());
    state_.transcriptionActivity().setProgress(QVariant::fromValue(TranscriptionProgress::uploading(0, 0)));
    record->setStatus(TranscriptionStatus::uploading);
    state_.setCurrentTranscription(record);

    if (job_.resetMappings) {
        record->setErrorMessage(std::nullopt);
        const QList<SpeakerMapping*> mappings = record->speakerMappings();
        // The people the old speakers named count this meeting no longer,
        // until the new transcript's speakers are confirmed.
        QList<StoredParticipant*> named;
        for (SpeakerMapping* m : mappings)
            if (StoredParticipant* p = m->participant(); p && !named.contains(p)) {
                named.append(p);
                formerSpeakers_.append(p->id());
            }
        for (SpeakerMapping* m : mappings)
            db().modelContext().remove(m);
        record->setSpeakerMappings({});
        for (StoredParticipant* p : std::as_const(named))
            p->setUsageCount(p->confirmedMeetingCount());
        db().save();
    }
    checkAudio();
}

void TranscriptionJob::checkAudio()
{
    FutureContinuation::onFinished(WorkPool::shared().run([path = audioURL_] { return MeetingAudio::identityOf(path); }), this,
        [this](const std::optional<QString>& found) {
            const std::shared_ptr<Transcription> record = alive();
            if (!record)
                return;
            const std::optional<QString> noted = record->audioIdentity();
            // A meeting stored before files were noted gets its file's mark
            // before anything of it goes out: a start answered late is then
            // held against the file it was asked for.
            if (!noted && found) {
                MeetingAudio::noteIdentity(*record, *found);
                db().save();
            }
            // A kept job continued unasked uploads nothing, so nothing else
            // looks at the file: one written over or replaced since the job
            // was asked for would get the transcript of the audio before.
            const bool continuesUnasked = job_.keptJob != KeptJobAnswer::continueIt && MeetingActionGate::continuesKeptJob(*record, job_.keptJob);
            if (continuesUnasked && noted && found && !MeetingAudio::sameFile(*noted, *found)) {
                logError(QStringLiteral("Kept job %1 not continued: the file is not the meeting's audio (noted %2, found %3): %4")
                             .arg(record->cloudJobId().value_or(QString()), *noted, *found, audioURL_));
                record->setAudioDiffers(true);
                return refuse(record, localized("Die Datei am Ort der Aufnahme ist nicht mehr die, aus der dieses Meeting gemacht "
                                                "wurde: sie wurde ersetzt oder überschrieben. Der vermerkte Auftrag gehört zur Aufnahme "
                                                "davor: „Erneut versuchen“ fragt, ob er fortgesetzt oder die Datei, wie sie jetzt ist, "
                                                "neu transkribiert wird."));
            }
            measureDuration();
        });
}

void TranscriptionJob::measureDuration()
{
    const std::shared_ptr<Transcription> record = state_.fetchTranscription(id_);
    // A stored value that is not a number counts as known.
    if (!record || !(record->duration() <= 0))
        return prepareUpload();
    FutureContinuation::onFinished(FFmpegDuration::load(audioURL_), this, [this](std::optional<double> seconds) {
        if (seconds && std::isfinite(*seconds) && *seconds > 0) {
            if (const std::shared_ptr<Transcription> r = state_.fetchTranscription(id_)) {
                MeetingAudio::noteFile(*r, *seconds);
                db().save();
            }
        }
        prepareUpload();
    });
}

void TranscriptionJob::prepareUpload()
{
    const std::shared_ptr<Transcription> record = alive();
    if (!record)
        return;
    // The estimate is based on the file's length once it is known.
    state_.setEstimatedTranscriptionTotal(TranscriptionEtaEstimator::estimatedTotalDuration(record->duration()));

    const QList<Customer*> customers = record->customers();
    // The people chosen for this recording, kept with it when it was saved:
    // by now the set-up on screen may already belong to the next recording.
    // Its people are taken as they are now: a name changed since reaches the
    // backend in its new form.
    ModelContext& context = db().modelContext();
    QSet<QUuid> takingPart;
    for (StoredParticipant* p : record->attendees())
        takingPart.insert(p->id());
    for (StoredParticipant* p : AttendeeDefaultResolver::expectedPeople(*record, context))
        takingPart.insert(p->id());
    vocabulary_ = TranscriptionVocabulary::collect(customers, takingPart);
    spelling_ = TranscriptionVocabulary::mergeSpellingCorrections(customers);
    const QStringList known = AttendeeDefaultResolver::knownSpeakerNames(*record, context);
    knownSpeakers_ = known.isEmpty() ? std::nullopt : std::optional<QStringList>(known);

    transcribe();
}

void TranscriptionJob::transcribe()
{
    const std::shared_ptr<Transcription> record = alive();
    if (!record)
        return;
    QPointer<TranscriptionJob> self(this);
    AssemblyAIService::Request request;
    request.audioURL = audioURL_;
    request.prepareUpload = [self](AssemblyAIService::UploadReady ready) {
        if (!self)
            return ready(AssemblyAIFailure::cancelled());
        self->makeUploadFile(std::move(ready));
    };
    // The meeting's own set-up, read now: the recorder and the save form
    // have moved on to the next recording since this one was saved.
    if (const std::optional<qint64> speakers = record->speakersForJob(); speakers && *speakers >= 1)
        request.speakersExpected = int(*speakers);
    request.language = record->language();
    request.keytermsPrompt = vocabulary_;
    request.knownSpeakers = knownSpeakers_;
    request.customSpelling = spelling_;
    request.title = record->title();
    if (MeetingActionGate::continuesKeptJob(*record, job_.keptJob))
        request.jobId = record->cloudJobId();
    // Kept on the record as soon as the job exists: should this run fail or
    // the application end before the result, a retry continues with it.
    // With the set-up it was started with, so a change of the meeting's
    // settings afterwards is not answered by this job unasked.
    const QPointer<AppState> appState(&state_);
    askedSetUp_ = MeetingActionGate::jobSetUp(*record);
    request.onJobChanged = [self, appState, id = id_, setUp = askedSetUp_](const std::optional<QString>& jobId) {
        if (const std::shared_ptr<Transcription> r = appState ? appState->fetchTranscription(id) : nullptr) {
            r->setCloudJobId(jobId);
            r->setCloudJobSetUp(jobId ? std::optional<QString>(setUp) : std::nullopt);
            if (jobId)
                r->setCloudStartUnanswered(false);
            db().save();
        }
        // A job exists: the backend has the upload.
        if (self && jobId) {
            self->namedJob_ = jobId;
            self->dropUploadCopy();
        }
    };
    request.onStartSent = [self, appState, id = id_](bool onItsWay) {
        if (const std::shared_ptr<Transcription> r = appState ? appState->fetchTranscription(id) : nullptr) {
            r->setCloudStartUnanswered(onItsWay);
            db().save();
        }
        if (self)
            self->queue_.noteStartOnItsWay(id, onItsWay);
    };

    state_.assemblyAI().transcribe(request, token_,
        [self](const TranscriptionProgress& p) {
            if (self)
                self->reportProgress(p);
        },
        [self](AssemblyAIService::Outcome outcome) {
            if (self)
                self->transcribed(outcome);
        });
}

void TranscriptionJob::reportProgress(const TranscriptionProgress& progress)
{
    // Only while this job is the running one and nobody has cancelled it: a
    // late report must never turn a cancelled or failed record back into a running one.
    if (token_->isCancelled() || !state_.currentTranscription() || state_.currentTranscription()->id() != id_)
        return;
    state_.transcriptionActivity().setProgress(QVariant::fromValue(progress));
    TranscriptionStatus status = TranscriptionStatus::transcribing;
    switch (progress.kind) {
    case TranscriptionProgress::Case::uploading:
        status = TranscriptionStatus::uploading;
        break;
    case TranscriptionProgress::Case::retrying:
    case TranscriptionProgress::Case::queued:
    case TranscriptionProgress::Case::transcribing:
        status = TranscriptionStatus::transcribing;
        break;
    case TranscriptionProgress::Case::complete:
        return;
    }
    if (const std::shared_ptr<Transcription> record = state_.fetchTranscription(id_))
        if (record->statusRaw() != TranscriptionStatuses::rawValue(status))
            record->setStatus(status);
}

void TranscriptionJob::transcribed(const AssemblyAIService::Outcome& outcome)
{
    if (outcome.failure && outcome.failure->isCancelled() && !token_->isCancelled() && state_.fetchTranscription(id_)) {
        // Aborted from below without our cancel: treat as cancelled all the same.
        logInfo(QStringLiteral("runTranscriptionJob: Task abgebrochen (TRX-09)"));
        queue_.endRunningJob(id_, false);
        return finish();
    }
    const std::shared_ptr<Transcription> record = alive();
    if (!record)
        return;
    if (outcome.failure) {
        // The user is asked before anything of that file goes up.
        if (audioDiffers_)
            record->setAudioDiffers(true);
        const QString error = outcome.failure->description();
        logError(QStringLiteral("Transcription failed for '%1': %2").arg(record->title(), error));
        return fail(record, error, outcome.failure->isInsufficientBalance());
    }
    // The result answers the settings the job was asked with. Changed while
    // it ran (the header's language or speakers), the meeting wants another
    // transcript: the job is kept as what it is, and the user decides with
    // the kept job's question. One the user chose to continue is taken.
    if (namedJob_ && job_.keptJob != KeptJobAnswer::continueIt && MeetingActionGate::jobSetUp(*record) != askedSetUp_) {
        AppLogger::shared().warning(
            QStringLiteral("Result of job %1 not taken: the meeting's set-up changed while it ran").arg(*namedJob_), kLogSource);
        record->setCloudJobId(namedJob_);
        record->setCloudJobSetUp(askedSetUp_);
        return refuse(record, localized("Die Einstellungen dieses Meetings (Sprache, Sprecher, Workshop) wurden geändert, während "
                                        "seine Transkription lief. Ihr Ergebnis ist vermerkt: „Erneut versuchen“ fragt, ob es "
                                        "übernommen oder mit den jetzigen Einstellungen neu transkribiert wird."));
    }
    applyResult(record, *outcome.result);
    queue_.endRunningJob(id_, false);
    state_.transcriptionActivity().setProgress(QVariant::fromValue(TranscriptionProgress::complete()));
    finish();
}

void TranscriptionJob::applyResult(const std::shared_ptr<Transcription>& record, const TranscriptionResult& result)
{
    // The service is told no spelling rules: they are applied to what it heard.
    const QList<QVariantMap> rules = TranscriptionVocabulary::mergeSpellingCorrections(record->customers()).value_or(QList<QVariantMap>());
    // One company's rule may meet another company's person: the names of the
    // meeting's own people, as they are stored now, read right as they stand.
    QStringList names = TranscriptionVocabulary::meetingNames(*record, db().modelContext());
    // A workshop knows some of its people only as the speakers they were,
    // whose assignments went with the old transcript.
    for (const QUuid& id : std::as_const(formerSpeakers_))
        if (const auto p = db().modelContext().find<StoredParticipant>(id))
            names << p->name();
    const QList<std::pair<QString, QString>> corrections
        = TranscriptionVocabulary::applicableCorrections(rules, TranscriptionVocabulary::keptSpellings(names));
    QList<Utterance> utterances = result.utterances;
    for (Utterance& u : utterances)
        u.text = TextRules::correctNames(u.text, corrections);
    record->setRawTranscriptText(TextRules::correctNames(result.text, corrections));
    record->setUtterances(utterances);
    record->setHasUserEdits(false);
    // What was decided about the names was decided on the text this one
    // replaces: the questions are open again, so a correction can be applied
    // to the new text.
    QList<TranscriptReviewItem> items = record->reviewItems();
    if (!items.isEmpty()) {
        for (TranscriptReviewItem& item : items)
            item.state = TranscriptReviewItem::State::Pending;
        record->setReviewItems(items);
    }
    record->setDuration(result.duration);
    if (const std::optional<QDateTime> startedAt = state_.transcriptionStartedAt())
        TranscriptionEtaEstimator::recordThroughput(result.duration, double(startedAt->msecsTo(Clock::shared().now())) / 1000.0);

    if (SpeakerHandOver::preAssign(*record, result)) {
        record->setStatus(TranscriptionStatus::needsSpeakerAssignment);
        db().save();
        logInfo(QStringLiteral("speaker-crosscheck: Vorbelegung korrigiert — Bestaetigung angefordert"));
    } else {
        SpeakerHandOver::finalizeAfterPrefill(*record, state_);
    }

    QString body = record->title();
    if (record->status() == TranscriptionStatus::needsSpeakerAssignment)
        body += QStringLiteral(" - ") + localized("Sprecher zuordnen");
    state_.showNotification(localized("Transkription fertig"), body);
}

std::shared_ptr<Transcription> TranscriptionJob::alive()
{
    if (token_->isCancelled()) {
        logInfo(QStringLiteral("runTranscriptionJob: Task abgebrochen (TRX-09)"));
        queue_.endRunningJob(id_, false);
        finish();
        return nullptr;
    }
    std::shared_ptr<Transcription> record = state_.fetchTranscription(id_);
    if (!record) {
        queue_.endRunningJob(id_, true);
        finish();
    }
    return record;
}

QString TranscriptionJob::startMayRunText()
{
    return localized("Die Transkription wurde beim Server womöglich trotzdem gestartet; sie läuft dann dort und wird "
                     "berechnet. „Erneut versuchen“ fragt, bevor eine neue beginnt.");
}

void TranscriptionJob::fail(const std::shared_ptr<Transcription>& record, const QString& error, bool insufficientBalance)
{
    record->setStatus(TranscriptionStatus::failed);
    // A start the backend may have taken (its answer unreadable or cut) can
    // have made a job that runs and is charged: the reason says so.
    const bool mayRun = record->cloudStartUnanswered() && !record->cloudJobId();
    record->setErrorMessage(mayRun ? error + QStringLiteral(" ") + startMayRunText() : error);
    db().save();
    if (insufficientBalance) {
        state_.presentInsufficientBalance();
    } else {
        const QString text = L10n::transcriptionFailed(error);
        state_.setLastError(text);
        // The retry outlives this job: it holds the state and the record, never the job.
        QPointer<AppState> appState(&state_);
        state_.presentUserError(
            text,
            [appState, record] {
                if (appState)
                    QMetaObject::invokeMethod(appState, [appState, record] {
                        if (appState)
                            appState->retryTranscription(record);
                    }, Qt::QueuedConnection);
            },
            record, true);
    }
    queue_.endRunningJob(id_, true);
    finish();
}

void TranscriptionJob::refuse(const std::shared_ptr<Transcription>& record, const QString& reason)
{
    AppLogger::shared().warning(QStringLiteral("Transkription nicht gestartet: ") + reason, kLogSource);
    record->setStatus(TranscriptionStatus::failed);
    record->setErrorMessage(reason);
    db().save();
    state_.setLastError(reason);
    state_.presentUserError(reason, {}, record);
    queue_.endRunningJob(id_, true);
    finish();
}

void TranscriptionJob::finish()
{
    if (finished_)
        return;
    finished_ = true;
    // The driver has ended: a start it sent was answered or never will be.
    queue_.noteStartOnItsWay(id_, false);
    dropUploadCopy();
    emit finished();
}
