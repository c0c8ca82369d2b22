#include "presentation/merge/AudioMergeViewModel.h"

#include "core/FixedDates.h"
#include "core/FutureContinuation.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/FFmpegRunner.h"
#include "services/audio/MP3ConverterService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <memory>
#include <utility>

#include <cmath>

static constexpr auto kLogSource = "Halvora/AudioMergeView";

AudioMergeViewModel::AudioMergeViewModel(AudioMergeService service, QObject* parent)
    : QObject(parent)
    , service_(std::move(service))
{
    // A row's length arriving changes the total shown above the list.
    connect(&files_, &QAbstractItemModel::dataChanged, this, &AudioMergeViewModel::changed);
}

AudioMergeViewModel::~AudioMergeViewModel()
{
    if (importTimer_)
        Clock::shared().cancel(importTimer_);
    // Nobody waits for the checks' answers any more.
    checksStop_->raise();
    for (const AudioFileItem& item : files_.items())
        dropSource(item);
}

void AudioMergeViewModel::dropSource(const AudioFileItem& item)
{
    // A long recording's copy is hundreds of megabytes: it goes with its row,
    // not at the quit. One the running merge reads goes when the merge ends:
    // ffmpeg may not have opened it yet.
    if (item.source.isEmpty())
        return;
    if (mergeHold_ && mergeHold_->reading.contains(item.source)) {
        mergeHold_->dropped << item;
        return;
    }
    AudioImportCheck::dropCopy({std::nullopt, item.duration, item.source}, item.url);
}

void AudioMergeViewModel::setOutputFileName(const QString& name)
{
    if (name == outputFileName_)
        return;
    outputFileName_ = name;
    emit changed();
}

void AudioMergeViewModel::setAutoStartTranscription(bool on)
{
    if (on == autoStartTranscription_)
        return;
    autoStartTranscription_ = on;
    emit changed();
}

void AudioMergeViewModel::clearMergeError()
{
    if (!mergeError())
        return;
    refusals_.clear();
    mergeError_.reset();
    emit changed();
}

void AudioMergeViewModel::setDropTargeted(bool on)
{
    if (on == isDropTargeted_)
        return;
    isDropTargeted_ = on;
    emit changed();
}

void AudioMergeViewModel::setShowImportSheet(bool on)
{
    if (on == showImportSheet_)
        return;
    showImportSheet_ = on;
    emit changed();
}

bool AudioMergeViewModel::isStandardExtension(const QString& url)
{
    return MP3ConverterService::standardExtensions().contains(QFileInfo(url).suffix().toLower());
}

QString AudioMergeViewModel::conversionFolder(const QString& input)
{
    const QByteArray key = QFileInfo(input).absoluteFilePath().toUtf8();
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(8));
    return Paths::tempDir() + QStringLiteral("/merge-") + tag;
}

void AudioMergeViewModel::addFiles(const QStringList& urls)
{
    MP3ConverterService converter;
    QPointer<AudioMergeViewModel> self(this);
    // Neither ffprobe nor ffmpeg is started on what is no readable regular
    // file (a FIFO would hold either, and the quit, for good); the error row
    // names each such file. Any other file that cannot be joined is named
    // when its check has answered (loadDuration).
    refusals_.clear();
    QStringList distinct = urls;
    distinct.removeDuplicates();
    for (const QString& url : std::as_const(distinct)) {
        const auto rejection = AudioImportCheck::atTheDoor(url);
        // A file for the converter is named with its own reason too (empty,
        // gone), not as a failed conversion.
        if (rejection && (rejection->problem == AudioImportCheck::Problem::notRegular
                || rejection->problem == AudioImportCheck::Problem::unreadable || !isStandardExtension(url))) {
            refusals_.append({ url, rejection->problem });
            continue;
        }
        if (isStandardExtension(url)) {
            appendFile(url);
            continue;
        }
        // An Ogg file under another name (".oga", ".opus") is converted by
        // its check's copy: the converter reads the file whole, stops at a
        // chain of another codec and finds nothing behind one of pictures.
        if (AudioImportCheck::beginsAsOgg(url) && !AudioImportCheck::byName(url)) {
            appendFile(url, AudioImportCheck::Layers::copy);
            continue;
        }
        const int id = nextConversion_++;
        const auto ended = std::make_shared<bool>(false);
        const QPointer<FFmpegRunner> runner = converter.convertToStandardFormat(url, conversionFolder(url),
            [self, url, id, ended](std::optional<QString> copy, std::optional<ConverterError> error) {
                *ended = true;
                if (!self)
                    return;
                self->conversions_.remove(id);
                if (copy) {
                    self->appendFile(*copy);
                    return;
                }
                // Given up on by the user: not added, and no failure. A file
                // gone or emptied meanwhile is named so, not as a failed
                // conversion.
                if (!error || error->kind() != ConverterError::Case::cancelled) {
                    const auto gone = AudioImportCheck::atTheDoor(url);
                    self->refusals_.append({ url, gone ? std::optional(gone->problem) : std::nullopt });
                }
                emit self->changed();
            });
        if (runner && !*ended)
            conversions_.insert(id, runner);
    }
    if (outputFileName_.isEmpty() && !files_.items().isEmpty())
        suggestOutputFileName();
    mergeSuccess_.reset();
    mergeError_.reset();
    emit changed();
}

std::optional<QString> AudioMergeViewModel::mergeError() const
{
    if (mergeError_ || refusals_.isEmpty())
        return mergeError_;
    // Said in the language of the moment, not the one of the refusal.
    QStringList lines;
    for (const Refusal& r : refusals_) {
        const QString name = QFileInfo(r.url).fileName();
        lines << (r.problem ? localized("„%@“ kann nicht hinzugefügt werden.").replace(QStringLiteral("%@"), name)
                        + QLatin1Char(' ') + AudioImportCheck::reason(*r.problem)
                            : L10n::conversionFailed(name));
    }
    return lines.join(QLatin1Char('\n'));
}

void AudioMergeViewModel::appendFile(const QString& url, AudioImportCheck::Layers layers)
{
    if (files_.containsUrl(url))
        return;
    AudioFileItem item;
    item.url = url;
    files_.append(item);
    loadDuration(url, layers);
    emit changed();
}

void AudioMergeViewModel::loadDuration(const QString& url, AudioImportCheck::Layers layers)
{
    // The import's own check, but any length that plays passes: a part may
    // be shorter than a meeting. What cannot be joined (empty, no sound,
    // cut off, not audio at all) leaves the list and is named, instead of
    // standing there as "..." and failing the merge later, or adding nothing.
    // A file of several streams or Ogg chains is joined from its
    // single-stream copy: ffmpeg reading the file itself stops at a chain of
    // another codec without failing.
    // The answer comes also when the window has closed meanwhile: a copy
    // made for nobody goes then.
    FutureContinuation::onFinished(AudioImportCheck::runMeasured(url, checksStop_, 0.0, layers), QCoreApplication::instance(),
        [self = QPointer<AudioMergeViewModel>(this), url](const AudioImportCheck::Measurement& measured) {
            if (self)
                self->applyMeasurement(url, measured);
            else
                AudioImportCheck::dropCopy(measured, url);
        });
}

void AudioMergeViewModel::applyMeasurement(const QString& url, const AudioImportCheck::Measurement& measured)
{
    const auto row = std::find_if(files_.items().begin(), files_.items().end(), [&](const AudioFileItem& i) { return i.url == url; });
    // An answer for a row taken out and added again meets the copy of an
    // earlier check: one of the two goes.
    const AudioFileItem before = row == files_.items().end() ? AudioFileItem() : *row;
    if (!measured.rejection) {
        if (!files_.setDuration(url, measured.seconds, measured.file))
            AudioImportCheck::dropCopy(measured, url);
        else if (before.source != measured.file)
            dropSource(before);
        emit changed();
        return;
    }
    if (!files_.containsUrl(url))
        return;
    AppLogger::shared().warning(QStringLiteral("Could not get duration for ") + QFileInfo(url).fileName() + QStringLiteral(": ")
            + AudioImportCheck::reason(measured.rejection->problem) + QLatin1Char(' ') + measured.rejection->detail,
        kLogSource);
    dropSource(before);
    files_.removeUrl(url);
    if (files_.items().isEmpty()) {
        outputFileName_.clear();
        mergeSuccess_.reset();
    }
    refusals_.append({ url, measured.rejection->problem });
    emit changed();
}

QString AudioMergeViewModel::suggestedOutputName(const QString& firstUrl, const QDate& today)
{
    const QString date = FixedDates::format(today, QStringLiteral("yyyy-MM-dd"));
    const QString base = firstUrl.isEmpty() ? QString() : AudioFileListModel::baseName(firstUrl).toLower();
    if (base.contains(QLatin1String("workshop")))
        return QStringLiteral("Workshop-") + date + QStringLiteral("-komplett");
    if (base.contains(QLatin1String("meeting")))
        return QStringLiteral("Meeting-") + date + QStringLiteral("-komplett");
    return QStringLiteral("Audio-") + date + QStringLiteral("-merged");
}

void AudioMergeViewModel::suggestOutputFileName()
{
    const QString first = files_.items().isEmpty() ? QString() : files_.items().first().url;
    setOutputFileName(suggestedOutputName(first, Clock::shared().now().toLocalTime().date()));
}

void AudioMergeViewModel::moveFile(int from, int to)
{
    files_.move(from, to);
    emit changed();
}

void AudioMergeViewModel::removeFile(int at)
{
    if (at >= 0 && at < files_.items().size())
        dropSource(files_.items()[at]);
    files_.remove(at);
    if (files_.items().isEmpty()) {
        outputFileName_.clear();
        mergeSuccess_.reset();
    }
    emit changed();
}

void AudioMergeViewModel::performMerge()
{
    // Each part must have passed its check: one that cannot be read would
    // fail ffmpeg after minutes, or be joined as nothing.
    if (isMerging_ || !files_.allMeasured())
        return;
    isMerging_ = true;
    mergeError_.reset();
    refusals_.clear();
    mergeSuccess_.reset();
    mergeProgress_ = mergeCurrentTime_ = mergeSpeed_ = 0;
    mergeTotalDuration_ = totalDuration();
    emit changed();

    const QString downloads = Paths::downloadsDir();
    QDir().mkpath(downloads);
    QStringList inputs;
    for (const AudioFileItem& item : files_.items())
        inputs << item.joined();
    QPointer<AudioMergeViewModel> self(this);
    mergeStop_ = WorkStop::create();
    // The merge goes on when the window closes; what it reads stays till its end.
    auto hold = std::make_shared<MergeHold>();
    hold->reading = inputs;
    mergeHold_ = hold;
    service_.mergeAudioFiles(
        inputs, outputFileName_, downloads,
        [self](const MergeProgress& p) {
            if (self)
                self->applyProgress(p);
        },
        [self, hold](std::optional<QString> output, std::optional<MergeError> error) {
            for (const AudioFileItem& item : std::exchange(hold->dropped, {}))
                AudioImportCheck::dropCopy({std::nullopt, item.duration, item.source}, item.url);
            if (!self)
                return;
            if (self->mergeHold_ == hold)
                self->mergeHold_.reset();
            self->finishMerge(output, error);
        },
        mergeStop_);
}

void AudioMergeViewModel::cancelConversions()
{
    if (conversions_.isEmpty())
        return;
    AppLogger::shared().info(QStringLiteral("Audio merge: conversions cancelled by the user"), kLogSource);
    // Each ends as cancelled and reports back; the list empties then.
    for (const QPointer<FFmpegRunner>& runner : conversions_.values())
        if (runner)
            runner->cancel();
}

void AudioMergeViewModel::cancelMerge()
{
    if (!isMerging_)
        return;
    AppLogger::shared().info(QStringLiteral("Audio merge cancelled by the user"), kLogSource);
    if (mergeStop_) {
        // ffmpeg's end reports back (finishMerge).
        std::exchange(mergeStop_, nullptr)->raise();
        return;
    }
    // The merged file is being checked before the form: the form does not follow.
    ++mergeGeneration_;
    isMerging_ = false;
    emit changed();
}

void AudioMergeViewModel::applyProgress(const MergeProgress& p)
{
    mergeProgress_ = p.totalDuration > 0 ? std::min(p.currentTime / p.totalDuration, 1.0) : 0;
    mergeCurrentTime_ = p.currentTime;
    mergeSpeed_ = p.speed;
    if (p.totalDuration > 0)
        mergeTotalDuration_ = p.totalDuration;
    emit changed();
}

void AudioMergeViewModel::finishMerge(const std::optional<QString>& output, const std::optional<MergeError>& error)
{
    mergeStop_.reset();
    if (error && error->kind() == MergeError::Case::cancelled) {
        isMerging_ = false;
        emit changed();
        return;
    }
    if (output && autoStartTranscription_)
        return handOver(*output);
    if (output) {
        mergeSuccess_ = *output;
        mergedFileURL_ = *output;
    } else {
        const QString description = error ? error->description() : QString();
        AppLogger::shared().error(QStringLiteral("Audio merge failed: ") + description, kLogSource);
        mergeError_ = description;
    }
    isMerging_ = false;
    emit changed();
}

void AudioMergeViewModel::handOver(const QString& output)
{
    const int generation = ++mergeGeneration_;
    FutureContinuation::onFinished(AudioImportCheck::runMeasured(output), this,
        [this, output, generation](const AudioImportCheck::Measurement& measured) {
            if (generation != mergeGeneration_) {
                AudioImportCheck::dropCopy(measured, output);
                return;
            }
            const std::optional<AudioImportCheck::Rejection>& rejection = measured.rejection;
            // The merge writes one sound stream; the check's copy stands in
            // only should it ever write more.
            const QString taken = rejection ? output : measured.file;
            mergeSuccess_ = taken;
            mergedFileURL_ = taken;
            isMerging_ = false;
            if (rejection) {
                AppLogger::shared().error(QStringLiteral("Import abgelehnt (") + QFileInfo(output).fileName()
                        + QStringLiteral("): ") + AudioImportCheck::reason(rejection->problem) + QLatin1Char(' ')
                        + rejection->detail,
                    kLogSource);
                mergeError_ = AudioImportCheck::message(output, rejection->problem);
                emit changed();
                return;
            }
            if (importTimer_)
                Clock::shared().cancel(importTimer_);
            importTimer_ = Clock::shared().singleShot(importSheetDelayMs, this, [this] {
                importTimer_ = 0;
                setShowImportSheet(true);
            });
            emit changed();
        });
}

std::optional<double> AudioMergeViewModel::estimatedTimeRemaining(double currentTime, double totalDuration, double speed)
{
    if (!(speed > 0) || !(totalDuration > 0) || !(totalDuration - currentTime > 0))
        return std::nullopt;
    return (totalDuration - currentTime) / speed;
}

QString AudioMergeViewModel::formatETALocalized(double seconds)
{
    if (seconds < 60)
        return L10n::secondsRemaining(int(seconds));
    if (seconds < 3600)
        return L10n::minutesRemaining(int(seconds / 60));
    const qint64 whole = qint64(seconds);
    return L10n::hoursMinutes(int(whole / 3600), int((whole % 3600) / 60));
}

QString AudioMergeViewModel::percentText(double progress)
{
    return QString::number(std::lround(progress * 100)) + QStringLiteral(" %");
}
