#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QTimerEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {
// Shots on the thread that made the clock run as plain timer ids of one object:
// a repeating meter arms one every 100 ms, and a timer object (with its
// deferred deletion, another turn of the event loop) for each shot was most
// of what such a tick cost. Frame shots due together share one timer. Other
// threads get a timer object of their own.
class SystemClock final : public QObject, public Clock {
public:
    SystemClock()
    {
        monotonic_.start();
        // Its shots run on the main thread, whichever thread asked first.
        if (QCoreApplication* app = QCoreApplication::instance())
            moveToThread(app->thread());
    }

    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return monotonic_.elapsed(); }

    TimerId singleShot(qint64 ms, QObject* context, std::function<void()> fn) override
    {
        const TimerId id = nextTimerId();
        const int interval = int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
        Shot shot { std::move(fn), QPointer<QObject>(context), context != nullptr };
        if (QThread::currentThread() == thread()) {
            // Below a second the shot may come a few per cent early or late,
            // as a plain QTimer's would.
            const int timerId = startTimer(interval, interval < 1000 ? Qt::CoarseTimer : Qt::PreciseTimer);
            if (timerId != 0) {
                shots_[timerId].append(Pending { id, std::move(shot) });
                byId_.insert(id, timerId);
                return id;
            }
        }
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, shot = std::move(shot)] {
            {
                QMutexLocker lock(&mutex_);
                timers_.remove(id);
            }
            timer->deleteLater();
            shot.run();
        });
        {
            QMutexLocker lock(&mutex_);
            timers_.insert(id, timer);
        }
        timer->start(interval);
        return id;
    }

    TimerId frameShot(qint64 ms, QObject* context, std::function<void()> fn) override
    {
        if (QThread::currentThread() != thread() || ms < frameMs / 2)
            return singleShot(ms, context, std::move(fn));
        // The nearest whole frame, never now: a repeating shot re-armed a
        // little after its frame stays on the frames, one interval apart.
        const qint64 now = monotonic_.elapsed();
        qint64 due = (now + ms + frameMs / 2) / frameMs * frameMs;
        if (due <= now)
            due += frameMs;
        int timerId = frames_.value(due);
        if (timerId == 0) {
            // Precise: every shot of the frame is on this one timer, and a
            // coarse one could drift off the frame.
            timerId = startTimer(int(due - now), Qt::PreciseTimer);
            if (timerId == 0)
                return singleShot(ms, context, std::move(fn));
            frames_.insert(due, timerId);
            frameOfTimer_.insert(timerId, due);
        }
        const TimerId id = nextTimerId();
        shots_[timerId].append(Pending { id, Shot { std::move(fn), QPointer<QObject>(context), context != nullptr } });
        byId_.insert(id, timerId);
        return id;
    }

    void cancel(TimerId id) override
    {
        if (QThread::currentThread() == thread()) {
            if (const int timerId = byId_.take(id)) {
                // The shot's timer may have fired already (its shots are
                // running) and its id been given to a new one.
                const auto it = shots_.find(timerId);
                if (it == shots_.end())
                    return;
                it->removeIf([id](const Pending& p) { return p.id == id; });
                if (it->isEmpty()) {
                    shots_.erase(it);
                    dropTimer(timerId);
                }
                return;
            }
        }
        QTimer* t = nullptr;
        {
            QMutexLocker lock(&mutex_);
            t = timers_.take(id);
        }
        if (t) {
            t->stop();
            t->deleteLater();
        }
    }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        const int timerId = event->timerId();
        const QList<Pending> pending = shots_.take(timerId);
        dropTimer(timerId);
        // In the order they were armed; one may cancel another of the frame.
        for (const Pending& p : pending) {
            if (byId_.value(p.id) != timerId)
                continue;
            byId_.remove(p.id);
            p.shot.run();
        }
    }

private:
    struct Shot {
        std::function<void()> fn;
        QPointer<QObject> guard;
        bool hadContext = false;
        void run() const
        {
            if (hadContext && !guard)
                return;
            fn();
        }
    };
    struct Pending {
        TimerId id = 0;
        Shot shot;
    };
    QElapsedTimer monotonic_;
    void dropTimer(int timerId)
    {
        killTimer(timerId);
        if (frameOfTimer_.contains(timerId))
            frames_.remove(frameOfTimer_.take(timerId));
    }

    QHash<int, QList<Pending>> shots_;
    QHash<TimerId, int> byId_;
    // Frame shots: the one timer of each frame (its due time on monotonic_).
    QHash<qint64, int> frames_;
    QHash<int, qint64> frameOfTimer_;
    QMutex mutex_;
    QHash<TimerId, QTimer*> timers_;
};

SystemClock& systemClock()
{
    static SystemClock* clock = new SystemClock();
    return *clock;
}

Clock* g_clock = nullptr;
}

Clock::TimerId Clock::nextTimerId()
{
    static std::atomic<TimerId> next {0};
    return ++next;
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
    auto fire = [this] {
        id_ = 0;
        if (!singleShot_)
            arm();
        emit timeout();
    };
    id_ = onFrames_ ? Clock::shared().frameShot(interval_, this, fire) : Clock::shared().singleShot(interval_, this, fire);
}
