#pragma once

#include "models/Utterance.h"
#include "platform/audio/MediaPlayback.h"
#include "presentation/PlaybackHighlightState.h"
#include "presentation/UtteranceTracker.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class ClockTimer;
class Transcription;
class QMediaPlayer;

// Plays one meeting's recording and follows the utterance being heard. The
// position is read on a 0.5 s tick of the application clock; the play state is
// the user's, not the player's: reaching the end of the file leaves it playing
// until the next toggle, stop or load. Main thread only.
class AudioPlayerViewModel : public QObject {
    Q_OBJECT
public:
    explicit AudioPlayerViewModel(QObject* parent = nullptr);
    ~AudioPlayerViewModel() override;

    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    float playbackSpeed() const { return playbackSpeed_; }
    std::optional<int> currentUtteranceIndex() const { return currentUtteranceIndex_; }
    // A one-shot request set by every seek; the owner scrolls and clears it.
    std::optional<int> shouldScrollToUtterance() const { return shouldScrollToUtterance_; }
    void setShouldScrollToUtterance(std::optional<int> index);
    PlaybackHighlightState& highlightState() { return highlight_; }
    QMediaPlayer* player() const { return player_.get(); }
    const QList<Utterance>& utterances() const { return utterances_; }
    // The loaded file holds several streams or chains, which no player may
    // meet, and could not be brought to one: nothing plays, and the player's
    // place says so.
    bool isUnplayable() const { return unplayable_; }
    // The meeting's file is being brought to one sound stream before it
    // plays (a meeting stored before such files came as copies): that takes
    // a while, and the player says so.
    bool isPreparing() const { return preparing_; }

    // Takes the utterances always, the file only when it exists; a missing file
    // is logged and leaves an earlier player as it was. A file of several
    // streams or chains is never opened as it is (SingleStreamAudio): the
    // meeting's single-stream copy is, once made.
    void load(const QUrl& url, const QList<Utterance>& utterances);
    // The meeting whose audio is loaded: a file of several streams is
    // brought to one for it.
    void setMeeting(std::shared_ptr<Transcription> meeting) { meeting_ = std::move(meeting); }
    // The utterances followed from now on; the file and the position stay.
    void setUtterances(const QList<Utterance>& utterances);
    void togglePlayPause();
    // Releases the player; position, duration, speed and highlight stay.
    void stop();
    void seek(double seconds);
    // Remembered while paused; the next play starts at this speed.
    void setSpeed(float speed);

    static constexpr qint64 tickIntervalMs = 500;
    static constexpr double skipSeconds = 15;
    static const QList<float>& speeds();
    // The speed's shortest decimal form and "x": "0.75x", "1x", "2x".
    static QString speedLabel(float speed);
    static double skipBackTarget(double current);
    static double skipForwardTarget(double current, double duration);

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void playbackSpeedChanged();
    void currentUtteranceIndexChanged();
    void shouldScrollToUtteranceChanged();
    void unplayableChanged();

private:
    void openPlayer(const QString& path);
    void tick();
    void setCurrentTime(double t);
    void setIsPlaying(bool playing);
    void updateCurrentUtterance();
    void setUnplayable(bool unplayable);
    void setPreparing(bool preparing);

    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    float playbackSpeed_ = 1.0f;
    std::optional<int> currentUtteranceIndex_;
    std::optional<int> shouldScrollToUtterance_;
    PlaybackHighlightState highlight_;
    MediaPlayback::Player player_;
    // Tells the latest load (or stop) from one whose player waits for the framework.
    quint64 loadGeneration_ = 0;
    bool startedSinceLoad_ = false;
    bool unplayable_ = false;
    bool preparing_ = false;
    // A seek made while the player still opens its file; applied once it has
    // opened, since the framework drops a position set before that.
    std::optional<qint64> pendingPositionMs_;
    ClockTimer* observer_ = nullptr;
    QList<Utterance> utterances_;
    std::shared_ptr<Transcription> meeting_;
    UtteranceTracker::Scan scan_;
};
