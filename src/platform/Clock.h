#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

// The one source of time for timed behaviour (polls, retries, delays, toasts),
// so tests can advance time instead of sleeping.
class Clock {
public:
    using TimerId = quint64;
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never jumps (no wall-clock or time-zone
    // changes): for measuring how long something ran.
    virtual qint64 monotonicMs() const = 0;
    // Runs fn on the main thread after ms milliseconds, unless context is gone
    // or the timer was cancelled.
    virtual TimerId singleShot(qint64 ms, QObject* context, std::function<void()> fn) = 0;
    // The same for what refreshes the screen a few times a second (meters,
    // pulses): the shot lands on a whole frame of the monotonic clock, up to
    // half a frame early or late, together with every other such shot due in
    // that frame, so a few of them wake the program once, not once each.
    static constexpr int frameMs = 100;
    virtual TimerId frameShot(qint64 ms, QObject* context, std::function<void()> fn)
    {
        return singleShot(ms, context, std::move(fn));
    }
    virtual void cancel(TimerId id) = 0;

    static Clock& shared();
    // Tests install a ManualClock; nullptr restores the system clock.
    static void setShared(Clock* clock);

protected:
    // One numbering for the shots of every clock of the process: a late stop
    // of a shot armed before the clock was swapped names no shot of the new
    // clock, so it cannot cancel somebody else's.
    static TimerId nextTimerId();
};

// Repeating or one-shot timer driven by Clock::shared().
class ClockTimer : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);
    ~ClockTimer() override;
    void start(qint64 intervalMs, bool singleShot = false);
    // Its shots are frame shots (Clock::frameShot) from the next start on.
    void setOnFrames(bool onFrames) { onFrames_ = onFrames; }
    void stop();
    bool isActive() const { return id_ != 0; }
    qint64 interval() const { return interval_; }

signals:
    void timeout();

private:
    void arm();
    Clock::TimerId id_ = 0;
    qint64 interval_ = 0;
    bool singleShot_ = false;
    bool onFrames_ = false;
};
