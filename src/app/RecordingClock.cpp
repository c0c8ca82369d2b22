#include "app/RecordingClock.h"

#include "platform/Clock.h"

#include <QMetaObject>
#include <QPointer>

#include <cmath>

RecordingClock::RecordingClock(QObject* parent)
    : QObject(parent)
{
}

RecordingClock::~RecordingClock()
{
    if (tick_)
        Clock::shared().cancel(tick_);
}

void RecordingClock::setDuration(double seconds)
{
    countedMs_ = std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * 1000)) : 0;
    if (runningSinceMs_) {
        runningSinceMs_ = Clock::shared().monotonicMs();
        armNextTick();
    }
    publish(double(countedMs_) / 1000.0);
}

qint64 RecordingClock::elapsedMs() const
{
    if (!runningSinceMs_)
        return countedMs_;
    return countedMs_ + qMax<qint64>(0, Clock::shared().monotonicMs() - *runningSinceMs_);
}

void RecordingClock::startTimer()
{
    if (runningSinceMs_)
        return;
    runningSinceMs_ = Clock::shared().monotonicMs();
    armNextTick();
}

void RecordingClock::stopTimer()
{
    if (tick_) {
        Clock::shared().cancel(tick_);
        tick_ = 0;
    }
    if (!runningSinceMs_)
        return;
    countedMs_ = elapsedMs();
    runningSinceMs_.reset();
    publish(double(countedMs_) / 1000.0);
}

// The next tick falls on the next whole second of recorded time, however late
// the previous one ran, so lateness never adds up.
void RecordingClock::armNextTick()
{
    if (tick_)
        Clock::shared().cancel(tick_);
    const qint64 ms = elapsedMs();
    const qint64 untilNextSecond = 1000 - ms % 1000;
    tick_ = Clock::shared().singleShot(untilNextSecond, this, [this] {
        tick_ = 0;
        if (!runningSinceMs_)
            return;
        const double seconds = double(elapsedMs()) / 1000.0;
        armNextTick();
        // Published after work already queued on the main thread; a clock
        // destroyed meanwhile takes the queued call with it.
        QMetaObject::invokeMethod(
            this,
            [this, seconds] {
                if (runningSinceMs_)
                    publish(qMax(seconds, duration_));
            },
            Qt::QueuedConnection);
    });
}

void RecordingClock::publish(double seconds)
{
    if (duration_ == seconds)
        return;
    duration_ = seconds;
    emit durationChanged();
}
