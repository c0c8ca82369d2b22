#include "presentation/trimmer/TrimPreviewPlayer.h"

#include "platform/Clock.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>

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
    if (timeObserver_) {
        timeObserver_->stop();
        timeObserver_->deleteLater();
        timeObserver_ = nullptr;
    }
    auto player = std::make_unique<QMediaPlayer>();
    output_ = new QAudioOutput(player.get());
    player->setAudioOutput(output_);
    player->setSource(QUrl::fromLocalFile(path));
    if (player_)
        player_->stop();
    player_ = std::move(player);

    timeObserver_ = new ClockTimer(this);
    connect(timeObserver_, &ClockTimer::timeout, this, &TrimPreviewPlayer::tick);
    timeObserver_->start(tickIntervalMs);
}

void TrimPreviewPlayer::playFrom(double time, double until)
{
    if (!player_)
        return;
    endTime_ = until;
    player_->setPosition(qint64(std::llround(time * 1000.0)));
    player_->play();
    setIsPlaying(true);
}

void TrimPreviewPlayer::seekTo(double time)
{
    if (player_)
        player_->setPosition(qint64(std::llround(time * 1000.0)));
}

void TrimPreviewPlayer::stop()
{
    if (player_)
        player_->pause();
    endTime_ = 0;
    setIsPlaying(false);
}

void TrimPreviewPlayer::tick()
{
    // A paused player has no progress to report; reading it then could undo a
    // seek that the media backend has not finished yet.
    if (!player_ || !isPlaying_)
        return;
    const double seconds = double(player_->position()) / 1000.0;
    if (onTimeUpdate_)
        onTimeUpdate_(seconds);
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
