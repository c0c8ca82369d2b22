#include "platform/WorkPool.h"

#include "platform/AppLogger.h"
#include "platform/ChildProcesses.h"
#include "platform/Clock.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace {
constexpr auto kLogSource = "Halvora/WorkPool";
// Work on the pool's threads asks for it too.
std::atomic<WorkPool*> g_current {nullptr};
}

WorkPool& WorkPool::shared()
{
    if (WorkPool* current = g_current.load())
        return *current;
    // The owner of the children it ends comes first, so that at exit it
    // goes after the pool.
    ChildProcesses::shared();
    static WorkPool fallback;
    return fallback;
}

WorkPool::WorkPool()
    : previous_(g_current.exchange(this))
{
    // Much of the work waits for a child process or a disk, not for a core:
    // a small machine must still run a folder scan beside a file check.
    pool_.setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
}

WorkPool::~WorkPool()
{
    // Nothing of ours may run on once its owner is gone; after a quit's
    // stop this waits for nothing.
    stop();
    g_current.store(previous_);
}

void WorkPool::enlist(const WorkStopPtr& stop, const char* file, int line)
{
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        running_.push_back({stop, file, line});
        stopping = stopping_;
    }
    if (stopping)
        stop->raise();
}

void WorkPool::discharge(const WorkStop* stop)
{
    std::lock_guard lock(mutex_);
    // One entry per run: the same stop may serve several.
    const auto it = std::find_if(running_.begin(), running_.end(), [stop](const Piece& p) { return p.stop.get() == stop; });
    if (it != running_.end())
        running_.erase(it);
}

bool WorkPool::isStopping() const
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

QStringList WorkPool::running() const
{
    std::lock_guard lock(mutex_);
    QStringList names;
    for (const Piece& p : running_)
        names << QStringLiteral("%1:%2").arg(QFileInfo(QString::fromUtf8(p.file ? p.file : "?")).fileName()).arg(p.line);
    return names;
}

void WorkPool::askToStop()
{
    std::vector<WorkStopPtr> stops;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_)
            askedToStopAtMs_ = Clock::shared().monotonicMs();
        stopping_ = true;
        for (const Piece& p : running_)
            stops.push_back(p.stop);
    }
    for (const WorkStopPtr& s : stops)
        s->raise();
}

WorkPool::OutOfReach::OutOfReach()
    : stop_(&WorkStop::current())
{
    WorkPool& pool = WorkPool::shared();
    const std::lock_guard lock(pool.mutex_);
    pool.outOfReach_.push_back(stop_);
}

WorkPool::OutOfReach::~OutOfReach()
{
    WorkPool& pool = WorkPool::shared();
    const std::lock_guard lock(pool.mutex_);
    if (const auto it = std::find(pool.outOfReach_.begin(), pool.outOfReach_.end(), stop_); it != pool.outOfReach_.end())
        pool.outOfReach_.erase(it);
}

bool WorkPool::onlyOutOfReachRuns() const
{
    return !running_.empty() && std::all_of(running_.begin(), running_.end(), [this](const Piece& p) {
        return std::find(outOfReach_.begin(), outOfReach_.end(), p.stop.get()) != outOfReach_.end();
    });
}

qint64 WorkPool::msSinceAskedToStop() const
{
    std::lock_guard lock(mutex_);
    return stopping_ ? std::max<qint64>(0, Clock::shared().monotonicMs() - askedToStopAtMs_) : 0;
}

bool WorkPool::stop(Bounds bounds)
{
    // Looked at this often while waiting: whether only work out of reach is left.
    constexpr int kLookMs = 20;
    const QDeadlineTimer giveUp(std::max(0, bounds.giveUpAfterMs));
    const QDeadlineTimer say(std::clamp(bounds.sayAfterMs, 0, bounds.giveUpAfterMs));
    askToStop();
    ChildProcesses::shared().endAll();
    bool said = false;
    for (;;) {
        if (pool_.waitForDone(int(std::min<qint64>(kLookMs, giveUp.remainingTime()))))
            return true;
        bool outOfReach = false;
        {
            const std::lock_guard lock(mutex_);
            outOfReach = onlyOutOfReachRuns();
        }
        if (outOfReach) {
            AppLogger::shared().info(
                QStringLiteral("Quit does not wait for work in a library call no stop reaches: %1").arg(running().join(QStringLiteral(", "))),
                kLogSource);
            return false;
        }
        if (giveUp.hasExpired())
            break;
        // A stop ends the work it reaches within a row or a read; what is
        // still running now waits for something no stop reaches, and the
        // log is where anyone finds out what.
        if (!said && say.hasExpired()) {
            said = true;
            AppLogger::shared().warning(QStringLiteral("Quit waits for work that has not ended: %1").arg(running().join(QStringLiteral(", "))), kLogSource);
        }
    }
    AppLogger::shared().error(
        QStringLiteral("Quit goes on without work that did not end within %1 ms: %2").arg(bounds.giveUpAfterMs).arg(running().join(QStringLiteral(", "))),
        kLogSource);
    // Not waited for here: its lines reach the file within milliseconds,
    // and their sync to the disk, which took seconds on a busy one, is the
    // quit's last step, within its bound.
    return false;
}
