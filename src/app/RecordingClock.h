#pragma once

#include <QObject>

#include <optional>

// Seconds of the running recording, shown while recording. The time is read
// from the monotonic clock, less the pauses, so a late tick or a pause in the
// middle of a second never makes it fall behind the audio written; the
// ticks only decide when the shown value is published (at each whole second).
class RecordingClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
public:
    explicit RecordingClock(QObject* parent = nullptr);
    ~RecordingClock() override;

    double duration() const { return duration_; }
    // Sets the time counted so far (0 at the start of a recording).
    void setDuration(double seconds);

    // Counts on from the time so far (start or resume).
    void startTimer();
    // Adds the running stretch to the time so far (pause or stop).
    void stopTimer();
    bool isRunning() const { return runningSinceMs_.has_value(); }

signals:
    void durationChanged();

private:
    qint64 elapsedMs() const;
    void armNextTick();
    void publish(double seconds);

    qint64 countedMs_ = 0;
    std::optional<qint64> runningSinceMs_;
    quint64 tick_ = 0;
    double duration_ = 0;
};
