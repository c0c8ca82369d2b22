#include "app/pipeline/TranscriptionQueue.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "app/pipeline/PipelineSupport.h"
#include "app/pipeline/TranscriptionJob.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"

#include <QScopeGuard>

#include <algorithm>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";

void logInfo(const QString& s) { AppLogger::shared().info(s, kLogSource); }
}

TranscriptionQueue::TranscriptionQueue(AppState& state, QObject* parent)
    : QObject(parent)
    , state_(state)
{
}

void TranscriptionQueue::enqueue(QueuedTranscription job)
{
    queue_.append(std::move(job));
    emit waitingChanged();
    if (draining_)
        return;
    draining_ = true;
    startNext();
}

void TranscriptionQueue::startNext()
{
    if (queue_.isEmpty()) {
        draining_ = false;
        return;
    }
    const QueuedTranscription job = queue_.takeFirst();
    runningTask_ = CancellationToken::create();
    auto* run = new TranscriptionJob(state_, *this, job, runningTask_, this);
    connect(run, &TranscriptionJob::finished, this, &TranscriptionQueue::jobFinished);
    run->start();
}

void TranscriptionQueue::jobFinished()
{
    if (TranscriptionJob* job = qobject_cast<TranscriptionJob*>(sender()))
        job->deleteLater();
    emit waitingChanged();
    PipelineSupport::later(this, [this] { startNext(); });
}

bool TranscriptionQueue::isWaiting(const QUuid& id) const
{
    if (awaitingCredit_.contains(id))
        return true;
    if (state_.currentTranscription() && state_.currentTranscription()->id() == id)
        return true;
    return std::any_of(queue_.begin(), queue_.end(),
        [&](const QueuedTranscription& j) { return j.transcription && j.transcription->id() == id; });
}

void TranscriptionQueue::noteStartOnItsWay(const QUuid& id, bool onItsWay)
{
    if (onItsWay == startsOnTheirWay_.contains(id))
        return;
    if (onItsWay)
        startsOnTheirWay_.insert(id);
    else
        startsOnTheirWay_.remove(id);
    // The entries read it through the gate: they ask otherwise now.
    emit waitingChanged();
}

bool TranscriptionQueue::isQueuedOrActive(const std::shared_ptr<Transcription>& transcription) const
{
    if (!transcription)
        return false;
    const QUuid id = transcription->id();
    if (state_.currentTranscription() && state_.currentTranscription()->id() == id)
        return true;
    return std::any_of(queue_.begin(), queue_.end(),
        [&](const QueuedTranscription& j) { return j.transcription && j.transcription->id() == id; });
}

void TranscriptionQueue::queueAfterCreditGate(const std::shared_ptr<Transcription>& transcription, bool isRetry,
    std::function<void()> decided, std::optional<KeptJobAnswer> keptJob)
{
    const QString busy = localized("Diese Aufnahme wartet bereits oder wird transkribiert");
    if (isQueuedOrActive(transcription)) {
        state_.setLastError(busy);
        if (decided)
            decided();
        return;
    }
    // Every entry continues a job the meeting keeps: it may still run at the
    // backend, and a second upload would be billed beside it. Only a meeting
    // whose transcript arrived asks for a new one ("Neu transkribieren"): the
    // result ended its job, and a job id still kept would be stale. A meeting
    // called finished without a transcript keeps its job. Entries that need
    // other settings let go of the job before they come here.
    const TranscriptionStatus status = transcription->status();
    if ((status == TranscriptionStatus::complete || status == TranscriptionStatus::needsSpeakerAssignment
            || status == TranscriptionStatus::analyzing)
        && MeetingActionGate::hasTranscript(*transcription))
        transcription->setCloudJobId(std::nullopt);
    const QUuid id = transcription->id();
    awaitCredit(id);
    PipelineSupport::withRefreshedBalance(this, [this, id, busy, isRetry, keptJob, decided = std::move(decided)](std::optional<qint64> balance) {
        const auto done = qScopeGuard([&decided] {
            if (decided)
                decided();
        });
        if (!creditArrived(id))
            return;
        const std::shared_ptr<Transcription> record = state_.fetchTranscription(id);
        if (!record)
            return;
        // The meeting stays as it is, for a retry once signed in again.
        if (!balance) {
            logInfo(QStringLiteral("Retry not started: signed out"));
            state_.setLastError(PipelineSupport::signedOutText());
            return state_.presentUserError(PipelineSupport::signedOutText(), {}, record);
        }
        const qint64 cents = *balance;
        // Fetching a kept job's result is paid for already; should the backend
        // no longer know the job, its new start is refused there for want of credit.
        if (cents < PipelineSupport::minimumCreditCents && !MeetingActionGate::continuesKeptJob(*record, keptJob))
            return state_.presentInsufficientBalance();
        // A second request may have queued it while the balance was refreshed.
        if (isQueuedOrActive(record))
            return state_.setLastError(busy);
        record->setStatus(TranscriptionStatus::uploading);
        enqueue({record, isRetry, false, keptJob});
    });
}

void TranscriptionQueue::awaitCredit(const QUuid& id)
{
    ++awaitingCredit_[id];
    emit waitingChanged();
}

bool TranscriptionQueue::creditArrived(const QUuid& id)
{
    const auto it = awaitingCredit_.find(id);
    if (it == awaitingCredit_.end()) {
        logInfo(QStringLiteral("Guthabenprüfung beendet: Transkription wurde inzwischen abgebrochen — nicht gestartet"));
        return false;
    }
    if (--it.value() == 0) {
        awaitingCredit_.erase(it);
        emit waitingChanged();
    }
    return true;
}

bool TranscriptionQueue::cancel(Transcription& transcription)
{
    const QUuid id = transcription.id();
    const bool running = state_.currentTranscription() && state_.currentTranscription()->id() == id;
    const auto waiting = [&](const QueuedTranscription& j) { return j.transcription && j.transcription->id() == id; };
    if (!running && std::any_of(queue_.begin(), queue_.end(), waiting)) {
        logInfo(QStringLiteral("cancelTranscription: wartenden Job aus der Queue entfernt (45-02)"));
        queue_.removeIf(waiting);
        PipelineSupport::markCancelled(transcription);
        DatabaseService::shared().save();
        emit waitingChanged();
        return true;
    }
    if (!running && awaitingCredit_.remove(id) > 0) {
        // Not queued yet: the hand-over finds it gone when the balance arrives.
        logInfo(QStringLiteral("cancelTranscription: Übergabe nach der Guthabenprüfung verworfen"));
        PipelineSupport::markCancelled(transcription);
        DatabaseService::shared().save();
        emit waitingChanged();
        return true;
    }
    if (!running)
        return false;
    logInfo(QStringLiteral("cancelTranscription: Task wird abgebrochen (TRX-09)"));
    if (const CancellationTokenPtr task = std::exchange(runningTask_, nullptr))
        task->cancel();
    PipelineSupport::markCancelled(transcription);
    state_.setIsTranscribing(false);
    state_.setCurrentTranscription(nullptr);
    state_.transcriptionActivity().setProgress(QVariant());
    state_.setTranscriptionStartedAt(std::nullopt);
    state_.setEstimatedTranscriptionTotal(std::nullopt);
    DatabaseService::shared().save();
    emit waitingChanged();
    return true;
}

void TranscriptionQueue::endRunningJob(const QUuid& id, bool clearProgress)
{
    if (!state_.currentTranscription() || state_.currentTranscription()->id() != id)
        return;
    state_.setIsTranscribing(false);
    if (clearProgress)
        state_.transcriptionActivity().setProgress(QVariant());
    state_.setCurrentTranscription(nullptr);
    state_.setTranscriptionStartedAt(std::nullopt);
    state_.setEstimatedTranscriptionTotal(std::nullopt);
    emit waitingChanged();
}
