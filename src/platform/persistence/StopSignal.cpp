/*
 * Sets a flag that running work can poll and interrupts the SQLite connections registered by live
 * Watch objects; one mutex guards the list of handles they share.
 */
#include "platform/persistence/StopSignal.h"

#include "platform/persistence/SqliteDatabase.h"

#include <sqlite3.h>

#include <algorithm>

void StopSignal::raise()
{
    // The flag goes up before the interrupt, so work that the interrupt cuts short already reads
    // raised() as true.
    raised_.store(true);
    interruptAgain();
}

void StopSignal::interruptAgain()
{
    // Under the lock: a connection is never closed while it is interrupted.
    std::lock_guard lock(mutex_);
    for (sqlite3* db : watched_)
        sqlite3_interrupt(db);
}

StopSignal::Watch::Watch(StopSignal* signal, const SqliteDatabase& db)
    : signal_(signal)
    , handle_(db.handle())
{
    if (!signal_ || !handle_)
        return;
    std::lock_guard lock(signal_->mutex_);
    signal_->watched_.push_back(handle_);
}

StopSignal::Watch::~Watch()
{
    if (!signal_ || !handle_)
        return;
    std::lock_guard lock(signal_->mutex_);
    signal_->watched_.erase(std::remove(signal_->watched_.begin(), signal_->watched_.end(), handle_), signal_->watched_.end());
}
