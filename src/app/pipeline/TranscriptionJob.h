#pragma once

#include "app/pipeline/TranscriptionQueue.h"
#include "services/audio/FFmpegDuration.h"
#include "core/CancellationToken.h"
#include "services/cloud/AssemblyAIService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class FFmpegRunner;

class AppState;
class ConverterError;
class Transcription;
struct TranscriptionProgress;
struct TranscriptionResult;

// One run of a queued record through the cloud: its audio's duration, the file
// to upload (compressed when large), the transcription itself and applying the
// result. Each step starts when the previous one completes. The record is
// looked up again after every step: a deleted record ends the job quietly, and
// a cancelled job ends without touching the record (the canceller wrote it).
class TranscriptionJob : public QObject {
    Q_OBJECT
public:
    TranscriptionJob(AppState& state, TranscriptionQueue& queue, TranscriptionQueue::QueuedTranscription job,
        CancellationTokenPtr token, QObject* parent = nullptr);
    ~TranscriptionJob() override;

    void start();

signals:
    // Emitted once, whatever the outcome.
    void finished();

private:
    // The file at the meeting's path before anything goes out: noted for a
    // meeting that has no note of it, held against the note where a kept
    // job is continued.
    void checkAudio();
    void measureDuration();
    void prepareUpload();
    void transcribe();
    // The file an upload sends, once it is measured: the recording, or a
    // compressed copy when it is large or the import asked for one, or a
    // stream copy when its header claims more than it holds.
    void makeUploadFile(AssemblyAIService::UploadReady ready);
    // requested: the import asked for it, whatever the size.
    void compressForUpload(qint64 size, bool requested, AssemblyAIService::UploadReady ready);
    // Nothing is uploaded or paid for: the reason goes to the record.
    void refuseUnmeasurable(const AssemblyAIService::UploadReady& ready);
    void restateForUpload(const FFmpegDuration::Measured& measured, AssemblyAIService::UploadReady ready);
    // Where a copy for the upload reports: this job while it lives; else the
    // copy goes and the upload hears it was cancelled. The job's cancel ends
    // the ffmpeg that makes it.
    std::function<void(std::optional<QString>, std::optional<ConverterError>)> uploadCopyCompletion(
        AssemblyAIService::UploadReady ready);
    void cancelWith(const QPointer<FFmpegRunner>& runner);
    // The compressed or stream copy is ready (or failed).
    void uploadCopyMade(const std::optional<QString>& path, const std::optional<ConverterError>& error,
        const AssemblyAIService::UploadReady& ready);
    // The copy is needed only until the backend has taken it: an upload
    // after a lost job, and a retry, make a new one from the recording.
    void dropUploadCopy();
    void reportProgress(const TranscriptionProgress& progress);
    void transcribed(const AssemblyAIService::Outcome& outcome);
    void applyResult(const std::shared_ptr<Transcription>& record, const TranscriptionResult& result);

    // The record for the next step, or null after ending the job.
    std::shared_ptr<Transcription> alive();
    // What a failed run adds when its start may have made a job.
    static QString startMayRunText();
    void fail(const std::shared_ptr<Transcription>& record, const QString& error, bool insufficientBalance);
    // A job that must not run (see PaidStepGate): nothing is uploaded.
    void refuse(const std::shared_ptr<Transcription>& record, const QString& reason);
    void finish();

    AppState& state_;
    TranscriptionQueue& queue_;
    const TranscriptionQueue::QueuedTranscription job_;
    const CancellationTokenPtr token_;
    QUuid id_;
    QString audioURL_;
    std::optional<QStringList> vocabulary_;
    std::optional<QList<QVariantMap>> spelling_;
    std::optional<QStringList> knownSpeakers_;
    // The compressed or stream copy being uploaded, if any.
    QString uploadCopy_;
    // The file at the meeting's path was found not to be its audio.
    bool audioDiffers_ = false;
    // What the job was asked for (MeetingActionGate::jobSetUp) and the job
    // the backend named for it.
    QString askedSetUp_;
    std::optional<QString> namedJob_;
    // The people the old speakers named: still people of the meeting when
    // the new transcript's words are corrected.
    QList<QUuid> formerSpeakers_;
    bool finished_ = false;
};
