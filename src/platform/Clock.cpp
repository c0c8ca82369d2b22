#include "platform/Clock.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    TimerId singleShot(qint64 ms, QObject* context, std::function<void()> fn) override
    {
        const TimerId id = ++nextId_;
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QPointer<QObject> guard(context);
        const bool hadContext = context != nullptr;
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, guard, hadContext, fn = std::move(fn)] {
            timers_.remove(id);
            timer->deleteLater();
            if (hadContext && !guard)
                return;
            fn();
        });
        timers_.insert(id, timer);
        timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
        return id;
    }

    void cancel(TimerId id) override
    {
        if (QTimer* t = timers_.take(id)) {
            t->stop();
            t->deleteLater();
        }
    }

private:
    TimerId nextId_ = 0;
    QHash<TimerId, QTimer*> timers_;
};

SystemClock& systemClock()
{
    static SystemClock* clock = new SystemClock();
    return *clock;
}

Clock* g_clock = nullptr;
}

Clock& Clock::shared() { return g_clock ? *g_clock : systemClock(); }
void Clock::setShared(Clock* clock) { g_clock = clock; }

ClockTimer::ClockTimer(QObject* parent)
    : QObject(parent)
{
}

ClockTimer::~ClockTimer() { stop(); }

void ClockTimer::start(qint64 intervalMs, bool singleShot)
{
    stop();
    interval_ = intervalMs;
    singleShot_ = singleShot;
    arm();
}

void ClockTimer::stop()
{
    if (id_ != 0) {
        Clock::shared().cancel(id_);
        id_ = 0;
    }
}

void ClockTimer::arm()
{
    id_ = Clock::shared().singleShot(interval_, this, [this] {
        id_ = 0;
        if (!singleShot_)
            arm();
        emit timeout();
    });
}
