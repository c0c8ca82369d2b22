#include "app/QuitSequence.h"

#include "platform/AppLogger.h"
#include "platform/PartialFiles.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"

#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/StopSignal.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

void QuitSequence::stopWork()
{
    // Every stop is raised first; the store's upkeep then ends within a row
    // (its statement is interrupted), before anything else is waited for.
    WorkPool::shared().askToStop();
    if (DatabaseService::isStarted())
        DatabaseService::shared().stopUpkeep();
}

int QuitSequence::workWaitMs()
{
    // What the quit did since it was decided (the dump's snapshot of a large
    // library, the store's upkeep ending) counts against the bound: on a busy
    // machine they took half a second and more, and the quit ran past two.
    return int(std::clamp<qint64>(workBoundMs - WorkPool::shared().msSinceAskedToStop(), 0, workBoundMs));
}

int QuitSequence::checkpointWaitMs(bool workEnded)
{
    if (!workEnded)
        return 0;
    return int(std::clamp<qint64>(quitBoundMs - lastStepsMs - WorkPool::shared().msSinceAskedToStop(), 0, SqliteDatabase::busyTimeoutMs));
}

namespace {
// Calls then once ms have passed, unless it is gone before.
class DoneBy {
public:
    DoneBy(qint64 ms, std::function<void()> then)
        : thread_([this, ms, then = std::move(then)] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; }))
                then();
        })
    {
    }
    ~DoneBy()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }
    DoneBy(const DoneBy&) = delete;
    DoneBy& operator=(const DoneBy&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

QString checkpointWord(DatabaseService::Checkpoint c)
{
    switch (c) {
    case DatabaseService::Checkpoint::none:
        return QStringLiteral("none");
    case DatabaseService::Checkpoint::whole:
        return QStringLiteral("whole");
    case DatabaseService::Checkpoint::logLeft:
        return QStringLiteral("log left for the next start");
    case DatabaseService::Checkpoint::failed:
        break;
    }
    return QStringLiteral("failed");
}
}

bool QuitSequence::finish()
{
    stopWork();
    const qint64 decidedMsAgo = WorkPool::shared().msSinceAskedToStop();
    QElapsedTimer step;
    step.start();
    // The store's last checkpoint comes after the pool: it would give up on
    // a read lock that a count or a scan still holds.
    // Within the quit's bound: a dump at quit not written by then is left
    // (its partial file goes below) and the last whole dump stays.
    const int wait = workWaitMs();
    const bool ended = WorkPool::shared().stop(WorkPool::Bounds {.sayAfterMs = wait / 2, .giveUpAfterMs = wait});
    const qint64 poolMs = step.restart();
    // A dump left behind would hold its read of the store through the
    // checkpoint below, which waits for readers.
    if (!ended)
        DebugExportService::abandonBackgroundDumps();
    // Nothing of ours writes any more: what was not whole goes (a meeting's
    // audio never does).
    PartialFiles::shared().discardAll();
    const qint64 discardMs = step.restart();
    // Also when some work did not end: the checkpoint saves the library's
    // last changes first. Work left behind that still reads the store would
    // hold it for the connection's whole busy wait, past the quit's bound.
    const int checkpointWait = checkpointWaitMs(ended);
    DatabaseService::Checkpoint checkpoint = DatabaseService::Checkpoint::none;
    {
        // Copying the log into the file is cut at the quit's bound, less
        // what the last steps need: what is not copied stays in the log,
        // which the next start takes in.
        const qint64 until = quitBoundMs - lastStepsMs - WorkPool::shared().msSinceAskedToStop();
        StopSignal cut;
        std::optional<StopSignal::Watch> watch;
        if (DatabaseService::isStarted())
            watch.emplace(&cut, DatabaseService::shared().modelContext().container().database());
        const DoneBy timer(std::max<qint64>(until, 0), [&cut] { cut.raise(); });
        checkpoint = DatabaseService::checkpoint(checkpointWait);
    }
    const qint64 checkpointMs = step.restart();
    // The store's upkeep runs on a pool of its own that the process's end
    // would wait for.
    const bool allEnded = ended && !(DatabaseService::isStarted() && DatabaseService::shared().upkeepLeftBehind());
    AppLogger::shared().info(QStringLiteral("Quit's last steps, %1 ms after it was decided: the pool's work %2 ms (%3), partial files "
                                            "%4 ms, the store's checkpoint %5 ms of at most %6 ms waiting (%7)")
                                 .arg(decidedMsAgo)
                                 .arg(poolMs)
                                 .arg(ended ? QStringLiteral("ended") : QStringLiteral("left behind"))
                                 .arg(discardMs)
                                 .arg(checkpointMs)
                                 .arg(checkpointWait)
                                 .arg(checkpointWord(checkpoint)),
        QStringLiteral("QuitSequence"));
    // The program ends without its destructors (see main): its settings and
    // its log are written out beside this thread, which waits for them only
    // until the quit's bound. A disk that takes its time keeps them, not the
    // process: a settings file is replaced whole or not at all, and the
    // log's lines are handed to the system before it syncs them.
    if (!writeOutLastWithin(std::max<qint64>(quitBoundMs - WorkPool::shared().msSinceAskedToStop(), 0)))
        return false;
    return allEnded;
}

bool QuitSequence::writeOutLastWithin(qint64 ms)
{
    auto written = std::make_shared<std::promise<void>>();
    std::future<void> done = written->get_future();
    std::thread([written] {
        UserDefaults::standard().sync();
        AppLogger::shared().flush();
        written->set_value();
    }).detach();
    return done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}
