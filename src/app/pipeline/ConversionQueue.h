#pragma once

#include "core/CancellationToken.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AppState;
class Transcription;
class TranscriptionQueue;
class ConverterError;

// Saved recordings wait here for their WAV to become an MP3, one conversion at
// a time in the order they were saved. A record whose conversion failed or was
// cancelled keeps its snapshot, so it can be converted again later.
class ConversionQueue : public QObject {
    Q_OBJECT
public:
    struct PendingConversion {
        QString wavURL;
        QString saveURL;
        bool transcribe = false;
        std::optional<QString> language;
    };

    ConversionQueue(AppState& state, TranscriptionQueue& transcriptions, QObject* parent = nullptr);

    // Kept until the conversion succeeds: what a later retry converts.
    void keepSnapshot(const QUuid& id, const PendingConversion& snapshot);
    void enqueue(const QUuid& id);
    // Queues a record again whose WAV is still there; without it the snapshot is dropped.
    void retry(const std::shared_ptr<Transcription>& transcription);
    void forget(const QUuid& id);
    // Stops the running conversion or drops a waiting one and marks the record
    // cancelled; false when the record is neither.
    bool cancel(Transcription& transcription);

    const QHash<QUuid, PendingConversion>& pendingConversions() const { return pending_; }
    const QList<QUuid>& waiting() const { return queue_; }
    const std::optional<QUuid>& runningID() const { return runningID_; }
    bool isDraining() const { return draining_; }

    // While held, saved records wait and nothing starts; release drains again.
    void hold();
    void release();

private:
    void drain();
    void startNext();
    void convert(const std::shared_ptr<Transcription>& record, const PendingConversion& snapshot);
    void converted(const CancellationTokenPtr& token, const QUuid& id, const PendingConversion& snapshot,
        const std::optional<ConverterError>& error);
    void handOver(const QUuid& id, const PendingConversion& snapshot);
    // The recording and its marks go: a meeting holds what it recorded.
    static void dropRecording(const QString& wavURL);
    // The same once a later save has stored the meeting (its first failed).
    void dropRecordingOnceStored(const QUuid& id, const QString& wavURL);
    void queueForTranscription(const QUuid& id);
    void completeWithoutTranscription(const QUuid& id, const QString& saveURL);
    // Every conversion ends here: the level monitor runs again and the next one starts.
    void finished();

    AppState& state_;
    TranscriptionQueue& transcriptions_;
    QHash<QUuid, PendingConversion> pending_;
    QList<QUuid> queue_;
    bool draining_ = false;
    bool held_ = false;
    std::optional<QUuid> runningID_;
    // Cancelling it stops ffmpeg.
    CancellationTokenPtr runningTask_;
};
