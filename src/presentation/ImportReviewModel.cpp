#include "presentation/ImportReviewModel.h"

#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "core/DurationFormatter.h"
#include "core/FutureContinuation.h"
#include "core/LocalTimes.h"
#include "localization/L10n.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/PartialFiles.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/MP3ConverterService.h"
#include "services/cloud/CloudAuthService.h"

#include <QFileInfo>
#include <QTimer>

#include <cmath>

QString ImportReviewModel::costLine(double audioSeconds)
{
    return L10n::estimatedCost(audioSeconds);
}

QString ImportReviewModel::sizeText(qint64 bytes)
{
    const double mb = std::max<qint64>(0, bytes) / 1e6;
    if (mb >= 1000)
        return L10n::decimal(mb / 1000, 2) + QStringLiteral(" GB");
    return L10n::decimal(mb, 1) + QStringLiteral(" MB");
}

QString ImportReviewModel::fileDetailLine(qint64 bytes, double audioSeconds)
{
    const QString length = audioSeconds > 0 && std::isfinite(audioSeconds) ? DurationFormatter::hms(audioSeconds)
                                                                           : QStringLiteral("…");
    return sizeText(bytes) + QStringLiteral(" · ") + length;
}

bool ImportReviewModel::preCompress(bool shouldCompress, bool offersCompression, bool trimmed)
{
    return shouldCompress && offersCompression && !trimmed;
}

std::optional<ImportReviewModel::BalanceHint> ImportReviewModel::balanceHint(bool loggedIn, double audioSeconds,
    qint64 balanceCents)
{
    if (!loggedIn)
        return std::nullopt;
    const double seconds = std::isfinite(audioSeconds) && audioSeconds > 0 ? audioSeconds : 0;
    return BalanceHint {L10n::audioVsBalance(seconds, balanceCents),
        PostRecordingReviewModel::istGuthabenKnapp(seconds, balanceCents)};
}

ImportReviewModel::ImportReviewModel(AppState& appState, QString fileURL, TrimmerOpener trimmer, CloudAuthService* auth,
    QObject* parent)
    : QObject(parent)
    , appState_(appState)
    , fileURL_(std::move(fileURL))
    , trimmer_(std::move(trimmer))
    , auth_(auth ? auth : &CloudAuthService::shared())
    , importDate_(Clock::shared().now())
{
    connect(auth_, &CloudAuthService::isLoggedInChanged, this, &ImportReviewModel::changed);
    connect(auth_, &CloudAuthService::balanceCentsChanged, this, &ImportReviewModel::changed);
}

ImportReviewModel::~ImportReviewModel()
{
    // The cuts no import took go with the form; the one a meeting took was
    // kept by the import and is no longer the program's to remove.
    for (const QString& cut : std::as_const(cuts_))
        PartialFiles::shared().discard(cut);
}

QString ImportReviewModel::fileName() const { return QFileInfo(sourceFile_.isEmpty() ? fileURL_ : sourceFile_).fileName(); }

void ImportReviewModel::setSourceFile(const QString& path, qint64 bytes)
{
    const QString source = path == fileURL_ ? QString() : path;
    if (source == sourceFile_ && bytes == sourceBytes_)
        return;
    sourceFile_ = source;
    sourceBytes_ = bytes;
    emit changed();
}

void ImportReviewModel::setShouldCompress(bool value)
{
    if (shouldCompress_ == value)
        return;
    shouldCompress_ = value;
    emit changed();
}

void ImportReviewModel::setImportDay(const QDate& day)
{
    if (!day.isValid() || day == importDate_.toLocalTime().date())
        return;
    importDate_ = LocalTimes::onDay(importDate_, day);
    emit changed();
}

bool ImportReviewModel::offersCompression() const { return MP3ConverterService::shouldOfferCompression(fileURL_); }
qint64 ImportReviewModel::fileSize() const
{
    // The size measured when the file was checked: a file renamed since has
    // none under the name the form shows.
    if (sourceBytes_ >= 0)
        return sourceBytes_;
    return MP3ConverterService::fileSize(sourceFile_.isEmpty() ? fileURL_ : sourceFile_);
}
QString ImportReviewModel::sizeText() const { return sizeText(MP3ConverterService::fileSize(fileURL_)); }

std::optional<ImportReviewModel::BalanceHint> ImportReviewModel::balanceHint() const
{
    return balanceHint(auth_ && auth_->isLoggedIn(), audioDuration_, auth_ ? auth_->balanceCents() : 0);
}

void ImportReviewModel::appear()
{
    loadAudioDuration();
    // Asked beside the window: a file that only holds what a meeting's file
    // holds may be that recording again, or a new one of the same bytes.
    const int generation = ++likelyGeneration_;
    const QPointer<ImportReviewModel> self(this);
    appState_.pipeline().askLikelyRecording(fileURL_, this, [self, generation](const std::shared_ptr<Transcription>& meeting) {
        if (!self || generation != self->likelyGeneration_)
            return;
        std::optional<QString> title = meeting ? std::optional<QString>(meeting->title()) : std::nullopt;
        if (title == self->likelyMeeting_)
            return;
        self->likelyMeeting_ = std::move(title);
        emit self->changed();
    });
    if (auth_ && auth_->isLoggedIn())
        auth_->refreshBalance();
}

QString ImportReviewModel::likelyMeetingNotice() const
{
    return likelyMeeting_ ? L10n::audioLikelyOf(*likelyMeeting_) : QString();
}

void ImportReviewModel::loadAudioDuration()
{
    const int generation = ++durationGeneration_;
    FutureContinuation::onFinished(FFmpegDuration::load(fileURL_), this, [this, generation](std::optional<double> seconds) {
        // A later appearance asked again; its answer counts.
        if (generation != durationGeneration_ || !seconds)
            return;
        audioDuration_ = std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
        emit changed();
    });
}

void ImportReviewModel::trim()
{
    if (!trimmer_)
        return;
    QPointer<ImportReviewModel> self(this);
    trimmer_(fileURL_, false, [self](const QString& file, double) {
        if (file.isEmpty())
            return;
        if (!self)
            return PartialFiles::shared().discard(file);
        self->cuts_ << file;
        self->trimmedFileURL_ = file;
        emit self->changed();
    });
}

void ImportReviewModel::resetTrim()
{
    if (!trimmedFileURL_)
        return;
    trimmedFileURL_.reset();
    emit changed();
}

void ImportReviewModel::startImport(const QString& title, const QString& language, bool transcribe, const RecordingSetUp& setUp)
{
    const QString file = importedFile();
    const bool compress = preCompress(shouldCompress_, offersCompression(), trimmedFileURL_.has_value());
    const QDateTime date = importDate_;
    // A copy the program made for this form (dropped data, a conversion, a
    // cut) goes to the pipeline: closing the form leaves it, and it stays in
    // the journal until a meeting takes it; a refused import lets it go.
    PartialFiles::shared().handOn(file);
    emit dismissRequested();
    // The form is gone by then; the request carries the import and its choices.
    AppState* state = &appState_;
    QTimer::singleShot(0, state, [state, file, title, language, date, compress, transcribe, setUp] {
        if (transcribe)
            state->startTranscription(file, title, language, date, compress, setUp);
        else
            state->pipeline().storeWithoutTranscription(file, title, language, date, setUp);
    });
}
