#pragma once

#include "platform/audio/MediaPlayback.h"

#include <QMediaPlayer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;

// Plays one file for the trimmer from a time up to an end time, where it stops
// by itself, and reports the position every 0.1 s of the application clock
// while it plays. Main thread only.
class TrimPreviewPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isOpening READ isOpening NOTIFY isOpeningChanged)
public:
    explicit TrimPreviewPlayer(QObject* parent = nullptr);
    ~TrimPreviewPlayer() override;

    bool isPlaying() const { return isPlaying_; }
    // From a load until its file is open or known not to open. The media
    // framework's first start (seconds on a busy machine) counts as opening.
    bool isOpening() const { return isOpening_; }
    // None while the framework still starts for a load.
    QMediaPlayer* player() const { return player_.get(); }
    // Receives every reported position in seconds.
    void setOnTimeUpdate(std::function<void(double)> fn) { onTimeUpdate_ = std::move(fn); }

    // Replaces the player (and its observer) with one for `path`. Returns at
    // once: a framework that has not started yet is waited for off the main
    // thread, and the player is made once it is up.
    void load(const QString& path);
    // Nothing before load. An end of 0 or below never stops by itself.
    void playFrom(double time, double until);
    // Moves the position only: playing stays playing, the end time still applies.
    void seekTo(double time);
    // The end bound moved while playing: playback stops there instead.
    void setEndTime(double until);
    // Pauses where it is (no rewind) and forgets the end time.
    void stop();

    static constexpr qint64 tickIntervalMs = 100;

signals:
    void isPlayingChanged();
    void isOpeningChanged();

private:
    void open(const QString& path);
    void followOpening(QMediaPlayer::MediaStatus status);
    void setIsOpening(bool opening);
    void tick();
    void checkEnd(double seconds);
    void applyPendingSeek();
    void setIsPlaying(bool playing);

    bool isPlaying_ = false;
    bool isOpening_ = false;
    // Tells the latest load from one still waiting for the framework.
    quint64 loadGeneration_ = 0;
    double endTime_ = 0;
    // A seek the player has not yet shown itself to follow.
    std::optional<qint64> pendingPositionMs_;
    bool applying_ = false;
    MediaPlayback::Player player_;
    bool startedSinceLoad_ = false;
    ClockTimer* timeObserver_ = nullptr;
    std::function<void(double)> onTimeUpdate_;
};
