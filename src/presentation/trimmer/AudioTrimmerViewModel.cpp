/*
 * Drives the trimming of an audio file, from reading its length to handing over the cut. The first
 * appear() reads the duration, which sets the kept range to the whole file and then starts the
 * waveform and the preview player independently of each other. The range tools move the two
 * bounds, and the end bound is passed on to the preview so that playback stops there.
 * performTrim() starts the converter, whose callbacks may outlive this object and therefore check
 * a weak pointer and a stop flag shared with stopTrim(). State changes are announced through one
 * general signal, except the playhead, which has its own.
 */
#include "presentation/trimmer/AudioTrimmerViewModel.h"

#include "core/FutureContinuation.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/PartialFiles.h"
#include "platform/audio/MediaPlayback.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/WaveformGenerator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

AudioTrimmerViewModel::AudioTrimmerViewModel(QString audioURL, bool replaceOriginal, TrimComplete onTrimComplete,
    std::function<void()> onCancel, QObject* parent)
    : QObject(parent)
    , audioURL_(std::move(audioURL))
    , replaceOriginal_(replaceOriginal)
    , onTrimComplete_(std::move(onTrimComplete))
    , onCancel_(std::move(onCancel))
{
    connect(&previewPlayer_, &TrimPreviewPlayer::isPlayingChanged, this, &AudioTrimmerViewModel::changed);
}

// A screen that goes (its window closed, the quit) takes its trim along:
// nothing it began changes a file after it.
AudioTrimmerViewModel::~AudioTrimmerViewModel() { stopTrim(); }

// Used by both cancel() and the destructor. The flag goes up before the runner is cancelled, so a
// completion that runs during cancel() already sees it. The exchange empties trimRunner_ first, so
// a second call finds no runner to cancel.
void AudioTrimmerViewModel::stopTrim()
{
    if (trimStopped_)
        *trimStopped_ = true;
    if (const QPointer<FFmpegRunner> runner = std::exchange(trimRunner_, nullptr))
        runner->cancel();
}

void AudioTrimmerViewModel::appear()
{
    // Showing the screen again after disappear() must not reload the file, which would reset the
    // end bound.
    if (appeared_)
        return;
    appeared_ = true;
    // The media framework starts meanwhile, so the preview player's first
    // creation does not hold the window.
    MediaPlayback::warmUp();
    loadAudioDuration();
}

void AudioTrimmerViewModel::disappear()
{
    // Drops a waiting play request too, otherwise a player that opens later would start sounding
    // on a hidden screen. A running trim is left alone.
    playWhenLoaded_ = false;
    previewPlayer_.stop();
}

void AudioTrimmerViewModel::loadAudioDuration()
{
    FutureContinuation::onFinished(FFmpegDuration::load(audioURL_), this, [this](std::optional<double> seconds) {
        // Without a duration both bounds stay 0, so the range is invalid and no trim can start.
        // Ending the loading state lets the waveform card give way to the message.
        if (!seconds) {
            errorMessage_ = localized("Konnte Audio-Dauer nicht lesen");
            isLoadingWaveform_ = false;
            emit changed();
            return;
        }
        duration_ = *seconds;
        endTime_ = *seconds;
        emit changed();
        // Needs duration_, which decides the number of samples.
        loadWaveform();
        // Only once the file is known to be audio, and on this thread only
        // once the framework has started on its own.
        FutureContinuation::onFinished(MediaPlayback::warmUp(), this, [this] {
            // load() opens the player at once when the framework is up, so the playFrom() below
            // finds it. The playhead and end bound are read now, not when play was pressed, so
            // changes made while waiting count.
            previewPlayer_.load(audioURL_);
            if (playWhenLoaded_) {
                playWhenLoaded_ = false;
                previewPlayer_.playFrom(currentTime_, endTime_);
            }
        });
    });
    // The player's ticks go to setCurrentTime() and not to seekTo(), which would send each
    // reported position back to the player as a seek.
    previewPlayer_.setOnTimeUpdate([this](double seconds) { setCurrentTime(seconds); });
}

void AudioTrimmerViewModel::loadWaveform()
{
    const int count = sampleCount(duration_);
    // Progress arrives on the sampling thread; it is applied on the main
    // thread, and only while the screen still exists.
    const QPointer<AudioTrimmerViewModel> self(this);
    // Posted to the application object rather than to this one, which may be gone by then; the
    // weak pointer is tested only once the call runs.
    auto progress = [self](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, fraction] {
                // Progress still queued when the result arrives is dropped by the loading check.
                if (!self || !self->isLoadingWaveform_)
                    return;
                self->waveformProgress_ = fraction;
                emit self->changed();
            },
            Qt::QueuedConnection);
    };
    FutureContinuation::onFinished(WaveformGenerator::generateQuickWaveform(audioURL_, count, progress), this,
        [this, count](const WaveformGenerator::Result& result) {
            // A file that plays but cannot be sampled still gets a waveform to
            // trim over, without a message.
            waveformSamples_ = result.values ? *result.values : placeholderSamples(count);
            isLoadingWaveform_ = false;
            emit changed();
        });
}

void AudioTrimmerViewModel::setCurrentTime(double t)
{
    if (t == currentTime_)
        return;
    currentTime_ = t;
    emit currentTimeChanged();
}

void AudioTrimmerViewModel::setStartTime(double t)
{
    // The value is stored unclamped; performTrim() refuses a range that is out of order or outside
    // the file.
    if (t == startTime_)
        return;
    startTime_ = t;
    emit changed();
}

void AudioTrimmerViewModel::setEndTime(double t)
{
    if (t == endTime_)
        return;
    endTime_ = t;
    // A running preview stops at once if it is already past the new end. An idle one ignores this
    // and gets the bound with the next playFrom().
    previewPlayer_.setEndTime(endTime_);
    emit changed();
}

void AudioTrimmerViewModel::seekTo(double time)
{
    // Clamped to the file, so -3 becomes 0; until the duration is known every target becomes 0.
    // The playhead moves even without a player, and playback later starts from it.
    setCurrentTime(std::max(0.0, std::min(time, duration_)));
    previewPlayer_.seekTo(currentTime_);
}

void AudioTrimmerViewModel::togglePlayback()
{
    if (previewPlayer_.isPlaying())
        previewPlayer_.stop();
    else if (!previewPlayer_.player())
        // Pressed while the file or the media framework is still opening:
        // played once the player is there, unless pressed again.
        playWhenLoaded_ = !playWhenLoaded_;
    else
        previewPlayer_.playFrom(currentTime_, endTime_);
}

void AudioTrimmerViewModel::keepFromPlayhead()
{
    startTime_ = keptFromPlayhead(currentTime_, endTime_);
    // The bound just set becomes the active one, so the next nudge fine-tunes it.
    activeBound_ = TrimBound::start;
    emit changed();
}

void AudioTrimmerViewModel::keepUntilPlayhead()
{
    endTime_ = keptUntilPlayhead(currentTime_, duration_, startTime_);
    previewPlayer_.setEndTime(endTime_);
    activeBound_ = TrimBound::end;
    emit changed();
}

void AudioTrimmerViewModel::setActiveBound(TrimBound bound)
{
    if (bound == activeBound_)
        return;
    activeBound_ = bound;
    emit changed();
}

void AudioTrimmerViewModel::nudgeActiveBound(double seconds)
{
    // The step is signed: a negative one moves the bound towards the beginning. Only the end bound
    // concerns the preview.
    if (activeBound_ == TrimBound::end) {
        endTime_ = nudgedEnd(endTime_, seconds, startTime_, duration_);
        previewPlayer_.setEndTime(endTime_);
    } else {
        startTime_ = nudgedStart(startTime_, seconds, endTime_);
    }
    emit changed();
}

void AudioTrimmerViewModel::setZoomLevel(double level)
{
    level = std::clamp(level, minZoom, maxZoom);
    if (level == zoomLevel_)
        return;
    zoomLevel_ = level;
    emit changed();
}

void AudioTrimmerViewModel::zoomIn()
{
    setZoomLevel(zoomedIn(zoomLevel_));
}

void AudioTrimmerViewModel::zoomOut()
{
    setZoomLevel(zoomedOut(zoomLevel_));
}

void AudioTrimmerViewModel::performTrim()
{
    if (!isValidRange())
        return;
    // Asked anew at each attempt, so an earlier refusal disappears once the check passes or when
    // there is no check.
    startRefusal_ = startCheck_ ? startCheck_() : std::nullopt;
    if (startRefusal_) {
        emit changed();
        return;
    }
    trimProgress_ = 0;
    isTrimming_ = true;
    errorMessage_.reset();
    emit changed();

    // Taken now because the bounds can still be moved while the converter runs; the caller must
    // get the length of the range that was cut.
    const double length = endTime_ - startTime_;
    const QPointer<AudioTrimmerViewModel> self(this);
    const TrimComplete complete = onTrimComplete_;
    // Each trim has its own flag, held by its callback as well, so it stays readable after this
    // object is gone and a later trim does not reset it.
    const auto stopped = std::make_shared<bool>(false);
    trimStopped_ = stopped;
    trimRunner_ = converterService_.trimAudio(
        audioURL_, startTime_, endTime_, replaceOriginal_,
        [self](double fraction) {
            if (!self)
                return;
            self->trimProgress_ = fraction;
            emit self->changed();
        },
        [self, complete, length, stopped](std::optional<QString> url, std::optional<ConverterError> error) {
            // Only a trim its screen still waits for is handed on: after a
            // cancel (also one that came as the trim ended) the cut is the
            // program's own file, and it goes.
            if (!self || *stopped) {
                if (url)
                    PartialFiles::shared().discard(*url);
                // A cancelled trim whose screen is still open leaves the trimming state only here,
                // when the converter reports its end.
                if (self) {
                    self->isTrimming_ = false;
                    emit self->changed();
                }
                return;
            }
            self->trimRunner_.clear();
            self->isTrimming_ = false;
            // A cancelled conversion ends quietly, without a message.
            if (error && error->kind() != ConverterError::Case::cancelled)
                self->errorMessage_ = L10n::trimFailed(error->description());
            emit self->changed();
            if (error || !url)
                return;
            // The caller takes over the cut file here; with no one to take it, it is discarded.
            if (complete)
                complete(*url, length);
            else
                PartialFiles::shared().discard(*url);
            // Checked again because the callback may have closed the screen and destroyed this
            // object.
            if (self && self->dismiss_)
                self->dismiss_();
        });
}

void AudioTrimmerViewModel::cancel()
{
    playWhenLoaded_ = false;
    previewPlayer_.stop();
    // Everything is stopped before the callbacks below, since either may destroy this object.
    stopTrim();
    if (onCancel_)
        onCancel_();
    else if (dismiss_)
        dismiss_();
}

// Longer files get more samples, in steps by seconds: 599 gives 1200, 600 gives 1800, and 14400 or
// more gives 3000.
int AudioTrimmerViewModel::sampleCount(double duration)
{
    if (duration < 600)
        return 1200;
    if (duration < 3600)
        return 1800;
    if (duration < 14400)
        return 2400;
    return 3000;
}

bool AudioTrimmerViewModel::isValidRange(double startTime, double endTime, double duration)
{
    // An empty range is invalid, an end exactly at the duration is valid.
    return endTime > startTime && startTime >= 0 && endTime <= duration;
}

double AudioTrimmerViewModel::keptFromPlayhead(double currentTime, double endTime)
{
    // Keeps at least one second before the end: with the end at 10, a playhead at 9.7 gives 9.
    return std::min(std::max(currentTime, 0.0), endTime - 1);
}

double AudioTrimmerViewModel::keptUntilPlayhead(double currentTime, double duration, double startTime)
{
    // The mirror case: with the start at 10, a playhead at 8 gives 11.
    return std::max(std::min(currentTime, duration), startTime + 1);
}

double AudioTrimmerViewModel::nudgedStart(double startTime, double step, double endTime)
{
    // The floor of 0 is applied last and wins over the one-second gap: with the end at 0.5 the
    // start becomes 0.
    return std::max(std::min(startTime + step, endTime - 1), 0.0);
}

double AudioTrimmerViewModel::nudgedEnd(double endTime, double step, double startTime, double duration)
{
    // With the end at 30, a step of -5 and the start at 27, the gap rule gives 28 instead of 25.
    // The duration is applied last and wins over the gap.
    return std::min(std::max(endTime + step, startTime + 1), duration);
}

double AudioTrimmerViewModel::zoomedIn(double level)
{
    // Doubling stops at the maximum, so 16 goes to 20; halving from there gives 10, 5, 2.5, 1.25
    // and then 1.
    return std::min(level * 2, maxZoom);
}

double AudioTrimmerViewModel::zoomedOut(double level)
{
    return std::max(level * 0.5, minZoom);
}

QString AudioTrimmerViewModel::zoomText(double level)
{
    // The fraction is cut off, so a level of 2.5 shows as "2x".
    return QString::number(int(level)) + QLatin1Char('x');
}

QString AudioTrimmerViewModel::waveformLoadingText(double progress)
{
    // A fraction of 0.425 shows as 42 percent; before the first progress the text carries no
    // number.
    if (progress > 0)
        return L10n::waveformProgress(int(progress * 100));
    return LocalizationService::shared().isGerman() ? QStringLiteral("Waveform wird generiert")
                                                                                 : QStringLiteral("Generating waveform");
}

QVector<float> AudioTrimmerViewModel::placeholderSamples(int count)
{
    QVector<float> values(count);
    for (float& v : values)
        v = 0.1f + float(QRandomGenerator::global()->bounded(0.4));
    return values;
}
