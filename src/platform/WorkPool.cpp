#include "platform/WorkPool.h"

#include "platform/AppLogger.h"
#include "platform/ChildProcesses.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr auto kLogSource = "Halvora/WorkPool";
}

WorkPool& WorkPool::shared()
{
    static WorkPool instance;
    return instance;
}

WorkPool::WorkPool()
{
    // Much of the work waits for a child process or a disk, not for a core:
    // a small machine must still run a folder scan beside a file check.
    pool_.setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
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
        stopping_ = true;
        for (const Piece& p : running_)
            stops.push_back(p.stop);
    }
    for (const WorkStopPtr& s : stops)
        s->raise();
}

bool WorkPool::stop(Bounds bounds)
{
    const QDeadlineTimer giveUp(std::max(0, bounds.giveUpAfterMs));
    const QDeadlineTimer say(std::clamp(bounds.sayAfterMs, 0, bounds.giveUpAfterMs));
    askToStop();
    ChildProcesses::shared().endAll();
    if (pool_.waitForDone(int(say.remainingTime())))
        return true;
    // A stop ends the work it reaches within a row or a read; what is still
    // running now waits for something no stop reaches, and the log is where
    // anyone finds out what.
    AppLogger::shared().warning(QStringLiteral("Quit waits for work that has not ended: %1").arg(running().join(QStringLiteral(", "))), kLogSource);
    AppLogger::shared().flush();
    if (pool_.waitForDone(int(std::max<qint64>(0, giveUp.remainingTime()))))
        return true;
    AppLogger::shared().error(
        QStringLiteral("Quit goes on without work that did not end within %1 ms: %2").arg(bounds.giveUpAfterMs).arg(running().join(QStringLiteral(", "))),
        kLogSource);
    AppLogger::shared().flush();
    return false;
}
