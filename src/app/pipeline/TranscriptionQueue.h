#pragma once

#include "core/CancellationToken.h"
#include "services/store/MeetingActionGate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class Transcription;

// Records waiting to be transcribed, one job at a time in the order they were
// queued. The queue owns the running job and ends the state it published.
class TranscriptionQueue : public QObject {
    Q_OBJECT
public:
    struct QueuedTranscription {
        // Held so a record deleted while it waits stays valid (detached).
        std::shared_ptr<Transcription> transcription;
        bool resetMappings = false;
        bool preCompress = false;
        // The user's answer about a job the meeting keeps, when asked: the
        // job continues only the kept job it was asked for (see TranscriptionJob).
        std::optional<KeptJobAnswer> keptJob = std::nullopt;
    };

    explicit TranscriptionQueue(AppState& state, QObject* parent = nullptr);

    void enqueue(QueuedTranscription job);
    bool isQueuedOrActive(const std::shared_ptr<Transcription>& transcription) const;
    // The credit gate and the busy check shared by a new run and a retry of a stored recording.
    // decided: runs once the job is queued or refused.
    // A run that only fetches the kept job's result uploads and starts
    // nothing, so it needs no minimum balance.
    void queueAfterCreditGate(const std::shared_ptr<Transcription>& transcription, bool isRetry,
        std::function<void()> decided = {}, std::optional<KeptJobAnswer> keptJob = std::nullopt);
    // A record on its way to the queue while the balance is asked for: it
    // shows as busy and offers Cancel meanwhile. Every awaitCredit is answered
    // by one creditArrived, which says whether the hand-over may go on (false:
    // it was cancelled meanwhile and must not be queued).
    void awaitCredit(const QUuid& id);
    bool creditArrived(const QUuid& id);
    // Drops a waiting job, one waiting for the balance, or stops the running
    // one, and marks the record cancelled; false when the record is none of these.
    bool cancel(Transcription& transcription);
    // Clears what the running job published, when id is that job's record.
    void endRunningJob(const QUuid& id, bool clearProgress);

    const QList<QueuedTranscription>& waiting() const { return queue_; }
    bool isDraining() const { return draining_; }
    // The record waits for a step of this queue: the balance, its turn, or
    // its running job. Whatever its status says, it can be cancelled.
    bool isWaiting(const QUuid& id) const;
    // A job's start went out for the record and its request still lives,
    // also after a cancel (the run listens to it to its end): its answer may
    // still name a job. Told by the run (see AssemblyAIService::Request).
    bool hasStartOnItsWay(const QUuid& id) const { return startsOnTheirWay_.contains(id); }
    void noteStartOnItsWay(const QUuid& id, bool onItsWay);

signals:
    // A record began or ended waiting for a step (isWaiting).
    void waitingChanged();

private:
    void startNext();
    void jobFinished();

    AppState& state_;
    QList<QueuedTranscription> queue_;
    // Hand-overs waiting for the balance, counted per record.
    QHash<QUuid, int> awaitingCredit_;
    bool draining_ = false;
    QSet<QUuid> startsOnTheirWay_;
    // Cancelling it aborts the request in flight or the compression.
    CancellationTokenPtr runningTask_;
};
