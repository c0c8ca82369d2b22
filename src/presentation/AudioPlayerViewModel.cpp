#include "presentation/AudioPlayerViewModel.h"

#include "core/FutureContinuation.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/audio/MediaPlayback.h"
#include "presentation/SingleStreamAudio.h"

#include <QFileInfo>
#include <QMediaPlayer>

#include <algorithm>
#include <cmath>

// The warning belongs to the detail screen, whose log category users know.
static constexpr auto kLogSource = "Halvora/TranscriptionDetailView";

AudioPlayerViewModel::AudioPlayerViewModel(QObject* parent)
    : QObject(parent)
{
}

AudioPlayerViewModel::~AudioPlayerViewModel() = default;

void AudioPlayerViewModel::setShouldScrollToUtterance(std::optional<int> index)
{
    if (index == shouldScrollToUtterance_)
        return;
    shouldScrollToUtterance_ = index;
    emit shouldScrollToUtteranceChanged();
}

namespace {
bool opened(QMediaPlayer::MediaStatus status)
{
    return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia
        || status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
}
}

void AudioPlayerViewModel::load(const QUrl& url, const QList<Utterance>& utterances)
{
    utterances_ = utterances;
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (!QFileInfo(path).isFile()) {
        AppLogger::shared().warning(QStringLiteral("Audio file not found: ") + path, kLogSource);
        return;
    }
    if (observer_) {
        observer_->stop();
        observer_->deleteLater();
        observer_ = nullptr;
    }
    setCurrentTime(0);
    setIsPlaying(false);
    scan_ = {};
    updateCurrentUtterance();

    const quint64 generation = ++loadGeneration_;
    // Nothing is heard from the file before while this one is looked at;
    // the framework warms up meanwhile.
    player_.reset();
    setUnplayable(false);
    setPreparing(false);
    MediaPlayback::warmUp();
    SingleStreamAudio::playable(meeting_, path, this, [this, generation](const std::optional<QString>& playable) {
        if (generation != loadGeneration_)
            return;
        setPreparing(false);
        // The file as it is is never handed on: the user hears why nothing plays.
        if (!playable)
            return setUnplayable(true);
        // The media framework loads its plugins once, which takes many
        // seconds on a busy machine: the window never waits for it (it
        // would hold every answer of the main thread, a finished
        // conversion's too). The player opens once the framework is up.
        const QFuture<void> ready = MediaPlayback::warmUp();
        if (!ready.isFinished()) {
            FutureContinuation::onFinished(ready, this, [this, generation, file = *playable] {
                if (generation == loadGeneration_)
                    openPlayer(file);
            });
            return;
        }
        openPlayer(*playable);
    }, [this, generation] {
        if (generation == loadGeneration_)
            setPreparing(true);
    });
}

void AudioPlayerViewModel::setPreparing(bool preparing)
{
    if (preparing_ == preparing)
        return;
    preparing_ = preparing;
    // Said where the player stands, as a file that cannot play is.
    emit unplayableChanged();
}

void AudioPlayerViewModel::setUnplayable(bool unplayable)
{
    if (unplayable_ == unplayable)
        return;
    unplayable_ = unplayable;
    emit unplayableChanged();
}

void AudioPlayerViewModel::openPlayer(const QString& path)
{
    auto player = MediaPlayback::open(path);
    // The length arrives once the file's header was read; a file that cannot
    // be read leaves the last known length.
    connect(player.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms <= 0)
            return;
        duration_ = double(ms) / 1000.0;
        emit durationChanged();
    });
    connect(player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!pendingPositionMs_ || !opened(status))
            return;
        // Not from inside the framework's own report of the opened file.
        QMetaObject::invokeMethod(this, [this] {
            if (player_ && pendingPositionMs_)
                MediaPlayback::seek(*player_, *std::exchange(pendingPositionMs_, std::nullopt));
        }, Qt::QueuedConnection);
    });
    player_ = std::move(player);
    startedSinceLoad_ = false;
    pendingPositionMs_.reset();
    // What the user did while the player waited for the framework: a seek
    // and Play take effect now.
    if (currentTime_ > 0)
        pendingPositionMs_ = qint64(std::llround(currentTime_ * 1000.0));
    if (isPlaying_) {
        MediaPlayback::setSpeed(*player_, playbackSpeed_);
        MediaPlayback::play(*player_, true);
        startedSinceLoad_ = true;
    }

    observer_ = new ClockTimer(this);
    connect(observer_, &ClockTimer::timeout, this, &AudioPlayerViewModel::tick);
    observer_->start(tickIntervalMs);
}

void AudioPlayerViewModel::setUtterances(const QList<Utterance>& utterances)
{
    utterances_ = utterances;
    scan_ = {};
    updateCurrentUtterance();
}

void AudioPlayerViewModel::tick()
{
    // A paused player reports no progress; reading it then could undo a seek
    // the backend has not finished yet.
    if (!player_ || !isPlaying_)
        return;
    setCurrentTime(double(player_->position()) / 1000.0);
    updateCurrentUtterance();
}

void AudioPlayerViewModel::togglePlayPause()
{
    if (isPlaying_) {
        if (player_)
            MediaPlayback::pause(*player_);
    } else if (player_) {
        MediaPlayback::setSpeed(*player_, playbackSpeed_);
        MediaPlayback::play(*player_, !startedSinceLoad_);
        startedSinceLoad_ = true;
    }
    setIsPlaying(!isPlaying_);
}

void AudioPlayerViewModel::stop()
{
    // A player still waiting for the framework is not opened any more.
    ++loadGeneration_;
    if (player_)
        MediaPlayback::pause(*player_);
    setIsPlaying(false);
    if (observer_) {
        observer_->stop();
        observer_->deleteLater();
        observer_ = nullptr;
    }
    player_.reset();
}

void AudioPlayerViewModel::seek(double seconds)
{
    if (player_) {
        const qint64 ms = qint64(std::llround(seconds * 1000.0));
        if (opened(player_->mediaStatus()))
            MediaPlayback::seek(*player_, ms);
        else
            pendingPositionMs_ = ms;
    }
    setCurrentTime(seconds);
    updateCurrentUtterance();
    setShouldScrollToUtterance(currentUtteranceIndex_);
}

void AudioPlayerViewModel::setSpeed(float speed)
{
    if (speed != playbackSpeed_) {
        playbackSpeed_ = speed;
        emit playbackSpeedChanged();
    }
    if (!player_)
        return;
    if (isPlaying_)
        MediaPlayback::setSpeed(*player_, speed);
    else if (player_->playbackState() == QMediaPlayer::PlayingState)
        MediaPlayback::pause(*player_);
}

void AudioPlayerViewModel::setCurrentTime(double t)
{
    if (t == currentTime_)
        return;
    currentTime_ = t;
    emit currentTimeChanged();
}

void AudioPlayerViewModel::setIsPlaying(bool playing)
{
    if (playing == isPlaying_)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void AudioPlayerViewModel::updateCurrentUtterance()
{
    const UtteranceTracker::Position p = UtteranceTracker::track(utterances_, currentTime_, scan_);
    scan_ = p.scan;
    highlight_.update(p.highlighted);
    if (p.current != currentUtteranceIndex_) {
        currentUtteranceIndex_ = p.current;
        emit currentUtteranceIndexChanged();
    }
}

const QList<float>& AudioPlayerViewModel::speeds()
{
    static const QList<float> list{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    return list;
}

QString AudioPlayerViewModel::speedLabel(float speed)
{
    return QString::number(double(speed), 'g', 6) + QLatin1Char('x');
}

double AudioPlayerViewModel::skipBackTarget(double current) { return std::max(current - skipSeconds, 0.0); }

double AudioPlayerViewModel::skipForwardTarget(double current, double duration)
{
    return current + skipSeconds < duration ? current + skipSeconds : duration;
}
