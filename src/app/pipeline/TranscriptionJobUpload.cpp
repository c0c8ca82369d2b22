// The file a job's upload sends: measured first, held against the meeting's
// noted audio, and compressed or restated into a copy where it has to be.
#include "app/pipeline/TranscriptionJob.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "core/FutureContinuation.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/WorkPool.h"
#include "services/audio/ConverterError.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MP3ConverterService.h"
#include "services/audio/MeetingAudio.h"
#include "services/pricing/TranscriptionProgress.h"
#include "services/store/DatabaseService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>

#include <sys/stat.h>

namespace {
constexpr auto kLogSource = "Halvora/HalvoraApp";
// Larger files are compressed before the upload.
constexpr qint64 kCompressAboveBytes = 262144000;

void logInfo(const QString& s) { AppLogger::shared().info(s, kLogSource); }
void logError(const QString& s) { AppLogger::shared().error(s, kLogSource); }

DatabaseService& db() { return DatabaseService::shared(); }
}

void TranscriptionJob::dropUploadCopy()
{
    if (uploadCopy_.isEmpty())
        return;
    // Both copies are named in the journal of partial files, which removes
    // only the file it made.
    PartialFiles::shared().discard(uploadCopy_);
    uploadCopy_.clear();
}

void TranscriptionJob::makeUploadFile(AssemblyAIService::UploadReady ready)
{
    // A record deleted meanwhile is not uploaded.
    if (!state_.fetchTranscription(id_))
        return ready(AssemblyAIFailure::cancelled());
    // Measured before anything is sent or paid for, off the main thread: a
    // file that cannot be (a FIFO, a device, an empty or no audio file) is
    // refused with its reason. A file cut off after it was written may still
    // state its whole length, and a backend that trusts its header charges
    // for all of it: such a file goes as a stream copy that states what it
    // holds. The length is mostly known from the import already.
    // The file is also held against what was noted of the meeting's audio:
    // a recording put at its name since is not uploaded unasked.
    struct Found {
        std::optional<QString> identity;
        std::optional<FFmpegDuration::Measured> measured;
    };
    QPointer<TranscriptionJob> self(this);
    FutureContinuation::onFinished(WorkPool::shared().run([path = audioURL_] {
        Found found;
        found.identity = MeetingAudio::identityOf(path);
        found.measured = FFmpegDuration::measure(path);
        return found;
    }),
        QCoreApplication::instance(), [self, ready = std::move(ready)](const Found& found) {
            const std::optional<FFmpegDuration::Measured>& measured = found.measured;
            // The driver waits for its file whatever happened to this job.
            if (!self || self->token_->isCancelled())
                return ready(AssemblyAIFailure::cancelled());
            const std::shared_ptr<Transcription> record = self->state_.fetchTranscription(self->id_);
            if (!record)
                return ready(AssemblyAIFailure::cancelled());
            if (!measured || !(measured->seconds > 0))
                return self->refuseUnmeasurable(ready);
            if (const std::optional<QString> differs = MeetingAudio::differsFromNoted(*record, found.identity, measured->seconds)) {
                logError(QStringLiteral("prepareUploadURL: not uploaded, the file is not the meeting's audio (noted %1, found %2 s, %3): %4")
                             .arg(record->audioIdentity().value_or(QString()))
                             .arg(measured->seconds, 0, 'f', 2)
                             .arg(found.identity.value_or(QStringLiteral("-")), self->audioURL_));
                self->audioDiffers_ = true;
                return ready(AssemblyAIFailure::driver(AssemblyAIError::uploadPreparationFailed(*differs)));
            }
            // A meeting from before files were noted: its file from now on.
            if (!record->audioIdentity() && found.identity) {
                MeetingAudio::noteFile(*record, record->duration() > 0 ? record->duration() : measured->seconds);
                db().save();
            }
            const QFileInfo info(self->audioURL_);
            const qint64 size = info.size();
            // The meeting's own choice counts for every upload of it: a retry
            // that uploads anew sends what the first one did.
            const bool requested = self->job_.preCompress || record->compressBeforeUpload();
            if (size > kCompressAboveBytes || requested)
                return self->compressForUpload(size, requested, ready);
            if (!measured->overstated())
                return ready(self->audioURL_);
            self->restateForUpload(*measured, ready);
        });
}

void TranscriptionJob::refuseUnmeasurable(const AssemblyAIService::UploadReady& ready)
{
    struct stat st {};
    const bool found = ::stat(QFile::encodeName(audioURL_).constData(), &st) == 0;
    const QString what = !found ? QStringLiteral("missing")
        : !S_ISREG(st.st_mode) ? QStringLiteral("not a regular file")
        : st.st_size == 0      ? QStringLiteral("empty")
                               : QStringLiteral("no audio that can be measured");
    logError(QStringLiteral("prepareUploadURL: not uploaded, %1: %2").arg(what, audioURL_));
    const QString reason = localized("Die Audiodatei lässt sich nicht lesen und wird nicht hochgeladen: %@")
                               .replace(QStringLiteral("%@"), QFileInfo(audioURL_).fileName());
    ready(AssemblyAIFailure::driver(AssemblyAIError::uploadPreparationFailed(reason)));
}

void TranscriptionJob::restateForUpload(const FFmpegDuration::Measured& measured, AssemblyAIService::UploadReady ready)
{
    logInfo(QStringLiteral("prepareUploadURL: the file states %1 s but holds %2 s — uploading a stream copy")
                .arg(measured.stated.value_or(0), 0, 'f', 1)
                .arg(measured.seconds, 0, 'f', 1));
    cancelWith(MP3ConverterService().restateForUpload(audioURL_, uploadCopyCompletion(std::move(ready))));
}

std::function<void(std::optional<QString>, std::optional<ConverterError>)> TranscriptionJob::uploadCopyCompletion(
    AssemblyAIService::UploadReady ready)
{
    QPointer<TranscriptionJob> self(this);
    return [self, ready = std::move(ready)](std::optional<QString> path, std::optional<ConverterError> error) {
        if (self)
            return self->uploadCopyMade(path, error, ready);
        // The driver waits for its file whatever happened to this job.
        if (path)
            PartialFiles::shared().discard(*path);
        ready(AssemblyAIFailure::cancelled());
    };
}

void TranscriptionJob::cancelWith(const QPointer<FFmpegRunner>& runner)
{
    token_->setOnCancel([runner] {
        if (runner)
            runner->cancel();
    });
}

void TranscriptionJob::compressForUpload(qint64 size, bool requested, AssemblyAIService::UploadReady ready)
{
    logInfo(QStringLiteral("prepareUploadURL: komprimiere vor Upload (%1 MB, preCompress=%2)")
                .arg(size / 1048576)
                .arg(requested ? QStringLiteral("true") : QStringLiteral("false")));
    if (const std::shared_ptr<Transcription> r = state_.fetchTranscription(id_))
        r->setStatus(TranscriptionStatus::converting);
    TranscriptionActivityState& activity = state_.transcriptionActivity();
    activity.setConvertingTranscriptionID(id_);
    activity.setConvertProgress(0.0);

    QPointer<TranscriptionJob> self(this);
    auto progress = [self](double fraction) {
        if (self && !self->token_->isCancelled() && self->state_.transcriptionActivity().convertingTranscriptionID() == self->id_)
            self->state_.transcriptionActivity().setConvertProgress(fraction);
    };
    cancelWith(MP3ConverterService().compressForUpload(audioURL_, progress, uploadCopyCompletion(std::move(ready))));
}

void TranscriptionJob::uploadCopyMade(const std::optional<QString>& path, const std::optional<ConverterError>& error,
    const AssemblyAIService::UploadReady& ready)
{
    TranscriptionActivityState& activity = state_.transcriptionActivity();
    if (activity.convertingTranscriptionID() == id_) {
        activity.setConvertProgress(std::nullopt);
        activity.setConvertingTranscriptionID(std::nullopt);
    }
    token_->clearOnCancel();
    // A job cancelled meanwhile drops its copy and leaves the record to the canceller.
    if (token_->isCancelled() && path)
        PartialFiles::shared().discard(*path);
    if (token_->isCancelled())
        return ready(AssemblyAIFailure::cancelled());
    if (!path) {
        const QString text = error ? error->description() : QString();
        logError(QStringLiteral("Compression for upload failed (runTranscriptionJob): ") + text);
        return ready(AssemblyAIFailure::driver(AssemblyAIError::uploadPreparationFailed(text)));
    }
    const std::shared_ptr<Transcription> record = state_.fetchTranscription(id_);
    if (!record) {
        PartialFiles::shared().discard(*path);
        return ready(AssemblyAIFailure::cancelled());
    }
    record->setStatus(TranscriptionStatus::uploading);
    logInfo(QStringLiteral("prepareUploadURL: Kopie fertig — ") + QFileInfo(*path).fileName());
    dropUploadCopy();
    uploadCopy_ = *path;
    ready(*path);
}
