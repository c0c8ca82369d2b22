#include "platform/WorkPool.h"

#include "platform/ChildProcesses.h"

#include <algorithm>
#include <atomic>

namespace {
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

void WorkPool::enlist(const WorkStopPtr& stop)
{
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        running_.push_back(stop);
        stopping = stopping_;
    }
    if (stopping)
        stop->raise();
}

void WorkPool::discharge(const WorkStop* stop)
{
    std::lock_guard lock(mutex_);
    // One entry per run: the same stop may serve several.
    const auto it = std::find_if(running_.begin(), running_.end(), [stop](const WorkStopPtr& s) { return s.get() == stop; });
    if (it != running_.end())
        running_.erase(it);
}

bool WorkPool::isStopping() const
{
    std::lock_guard lock(mutex_);
    return stopping_;
}

void WorkPool::stop()
{
    std::vector<WorkStopPtr> stops;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        stops = running_;
    }
    for (const WorkStopPtr& s : stops)
        s->raise();
    ChildProcesses::shared().endAll();
    pool_.waitForDone();
}
