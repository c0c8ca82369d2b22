#include "app/RecordingClock.h"

#include "platform/Clock.h"

#include <QMetaObject>

RecordingClock::RecordingClock(QObject* parent)
    : QObject(parent)
{
}

RecordingClock::~RecordingClock() { delete timer_; }

void RecordingClock::setDuration(double seconds)
{
    if (duration_ == seconds)
        return;
    duration_ = seconds;
    emit durationChanged();
}

void RecordingClock::startTimer()
{
    delete timer_;
    timer_ = new ClockTimer(this);
    connect(timer_, &ClockTimer::timeout, this, [this] {
        // The increment runs after work already queued on the main thread; a
        // clock destroyed meanwhile takes the queued call with it.
        QMetaObject::invokeMethod(this, [this] { setDuration(duration_ + 1); }, Qt::QueuedConnection);
    });
    timer_->start(1000);
}

void RecordingClock::stopTimer()
{
    delete timer_;
    timer_ = nullptr;
}

bool RecordingClock::isRunning() const { return timer_ && timer_->isActive(); }
