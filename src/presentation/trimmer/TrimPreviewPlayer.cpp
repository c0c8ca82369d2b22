#include "presentation/trimmer/TrimPreviewPlayer.h"

#include "core/FutureContinuation.h"
#include "platform/Clock.h"
#include "platform/audio/MediaPlayback.h"

#include <QMediaPlayer>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace {
// How close a reported position must come to a seek for the seek to count as done.
constexpr qint64 kSeekToleranceMs = 400;
}

TrimPreviewPlayer::TrimPreviewPlayer(QObject* parent)
    : QObject(parent)
{
}

TrimPreviewPlayer::~TrimPreviewPlayer()
{
    // The player is torn down before the observer could read it once more.
    if (timeObserver_)
        timeObserver_->stop();
}

void TrimPreviewPlayer::load(const QString& path)
{
    const quint64 generation = ++loadGeneration_;
    if (timeObserver_) {
        timeObserver_->stop();
        timeObserver_->deleteLater();
        timeObserver_ = nullptr;
    }
    setIsOpening(true);
    // The framework's first start takes seconds on a busy machine, and a
    // player made before it has finished would wait for it on this thread.
    const QFuture<void> started = MediaPlayback::warmUp();
    if (started.isFinished()) {
        open(path);
        return;
    }
    // No player was made before the framework was up: none plays meanwhile.
    FutureContinuation::onFinished(started, this, [this, generation, path] {
        if (generation == loadGeneration_)
            open(path);
    });
}

void TrimPreviewPlayer::open(const QString& path)
{
    auto player = MediaPlayback::open(path);
    connect(player.get(), &QMediaPlayer::mediaStatusChanged, this, [this, opened = player.get()](QMediaPlayer::MediaStatus status) {
        if (opened == player_.get())
            followOpening(status);
    });
    pendingPositionMs_.reset();
    // The media backend drops a seek while it still opens the file and then
    // plays from 0, past the end bound: a seek is repeated until the player
    // reports a position near it.
    connect(player.get(), &QMediaPlayer::mediaStatusChanged, this, &TrimPreviewPlayer::applyPendingSeek);
    connect(player.get(), &QMediaPlayer::playbackStateChanged, this, &TrimPreviewPlayer::applyPendingSeek);
    connect(player.get(), &QMediaPlayer::positionChanged, this, &TrimPreviewPlayer::applyPendingSeek);
    if (player_)
        MediaPlayback::stop(*player_);
    player_ = std::move(player);
    startedSinceLoad_ = false;

    timeObserver_ = new ClockTimer(this);
    connect(timeObserver_, &ClockTimer::timeout, this, &TrimPreviewPlayer::tick);
    timeObserver_->start(tickIntervalMs);
    followOpening(player_->mediaStatus());
}

void TrimPreviewPlayer::followOpening(QMediaPlayer::MediaStatus status)
{
    // A refused file leaves the player without a source: nothing opens.
    setIsOpening(status == QMediaPlayer::LoadingMedia || (status == QMediaPlayer::NoMedia && !player_->source().isEmpty()));
}

void TrimPreviewPlayer::setIsOpening(bool opening)
{
    if (opening == isOpening_)
        return;
    isOpening_ = opening;
    emit isOpeningChanged();
}

void TrimPreviewPlayer::playFrom(double time, double until)
{
    if (!player_)
        return;
    endTime_ = until;
    seekTo(time);
    MediaPlayback::play(*player_, !startedSinceLoad_);
    startedSinceLoad_ = true;
    setIsPlaying(true);
}

void TrimPreviewPlayer::seekTo(double time)
{
    if (!player_)
        return;
    pendingPositionMs_ = qint64(std::llround(time * 1000.0));
    applyPendingSeek();
}

void TrimPreviewPlayer::setEndTime(double until)
{
    if (!isPlaying_)
        return;
    endTime_ = until;
    if (player_ && !pendingPositionMs_)
        checkEnd(double(player_->position()) / 1000.0);
}

void TrimPreviewPlayer::applyPendingSeek()
{
    if (!player_ || !pendingPositionMs_ || applying_)
        return;
    const qint64 ms = *pendingPositionMs_;
    if (std::abs(player_->position() - ms) <= kSeekToleranceMs) {
        pendingPositionMs_.reset();
        return;
    }
    const QMediaPlayer::MediaStatus status = player_->mediaStatus();
    if (status == QMediaPlayer::NoMedia || status == QMediaPlayer::LoadingMedia)
        return;
    applying_ = true;
    MediaPlayback::seek(*player_, ms);
    applying_ = false;
}

void TrimPreviewPlayer::stop()
{
    if (player_)
        MediaPlayback::pause(*player_);
    endTime_ = 0;
    setIsPlaying(false);
}

void TrimPreviewPlayer::tick()
{
    // A paused player has no progress to report; reading it then could undo a
    // seek that the media backend has not finished yet.
    if (!player_ || !isPlaying_)
        return;
    // Until the file is open the position is 0 whatever was asked for.
    const double seconds = double(pendingPositionMs_.value_or(player_->position())) / 1000.0;
    if (onTimeUpdate_)
        onTimeUpdate_(seconds);
    checkEnd(seconds);
}

void TrimPreviewPlayer::checkEnd(double seconds)
{
    if (endTime_ > 0 && seconds >= endTime_)
        stop();
}

void TrimPreviewPlayer::setIsPlaying(bool playing)
{
    if (playing == isPlaying_)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}
