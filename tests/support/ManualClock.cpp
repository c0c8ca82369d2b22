/*
 * Timers wait in a map until advance() steps time from one due moment to the next, so a callback
 * sees now() at its own due time. A callback may arm further timers, and those due within the same
 * span run too.
 */
#include "support/ManualClock.h"

#include <QCoreApplication>

ManualClock::ManualClock(QDateTime start)
    : start_(start)
    , now_(std::move(start))
{
}

Clock::TimerId ManualClock::singleShot(qint64 ms, QObject* context, std::function<void()> fn)
{
    const TimerId id = nextTimerId();
    // A negative delay counts as zero before the lateness is added: -5 with a lateness of 20 is
    // due in 20 ms.
    timers_[id] = Pending{now_.addMSecs(qMax<qint64>(0, ms) + lateness_), QPointer<QObject>(context), context != nullptr, std::move(fn)};
    return id;
}

void ManualClock::cancel(TimerId id) { timers_.erase(id); }

void ManualClock::advance(qint64 ms)
{
    const QDateTime target = now_.addMSecs(ms);
    for (;;) {
        QCoreApplication::processEvents();
        // Earliest due timer; ties run in the order they were scheduled.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due))
                next = it;
        if (next == timers_.end())
            break;
        Pending p = std::move(next->second);
        // Taken out before it runs, because the callback may change the map.
        timers_.erase(next);
        if (p.due > now_)
            now_ = p.due;
        if (p.hadContext && !p.context)
            continue;
        p.fn();
    }
    now_ = target;
    QCoreApplication::processEvents();
}
