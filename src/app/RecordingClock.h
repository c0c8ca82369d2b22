#pragma once

#include <QObject>

class ClockTimer;

// Seconds of the running recording, shown while recording. It counts whole
// 1 s ticks: a pause drops the fraction of the second that had begun.
class RecordingClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(double duration READ duration WRITE setDuration NOTIFY durationChanged)
public:
    explicit RecordingClock(QObject* parent = nullptr);
    ~RecordingClock() override;

    double duration() const { return duration_; }
    void setDuration(double seconds);

    // Starts a fresh 1 s period; each tick adds one second.
    void startTimer();
    void stopTimer();
    bool isRunning() const;

signals:
    void durationChanged();

private:
    ClockTimer* timer_ = nullptr;
    double duration_ = 0;
};
