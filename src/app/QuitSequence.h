#pragma once

#include <QtGlobal>

// The order of the quit, shared by the program's main() and its benchmark:
// every piece of work beside the user is asked to stop before the quit
// waits for any of it, so nothing (the welcome figures' count, filling the
// store's text index) runs on while the quit writes its dump or waits.
namespace QuitSequence {
// From the moment the quit is decided: raises the stops of the pool's work
// and ends the store's upkeep (bounded: DatabaseService::upkeepStopMs).
void stopWork();
// Once the event loop has ended: stops the work, ends every child process
// and waits for the pool (workWaitMs), where the dump at quit is written;
// then the store's last checkpoint (checkpointWaitMs, its copying cut at
// the quit's bound), the settings and the log written out, waited for only
// until the bound (writeOutLastWithin). The log says how long each of these steps took.
// False when some work did not end within the bound. Either way the process
// then ends without its destructors (std::_Exit): nothing of ours is left to
// do, and what is left would wait for that work or race the libraries' own
// threads.
bool finish();
// The bound of the quit's wait for the pool's work, counted from the moment
// the quit was decided: with the checkpoint after it, the quit stays within
// two seconds.
inline constexpr int workBoundMs = 1500;
// What is left of that bound now: how long finish() waits.
int workWaitMs();
// The bound of the whole quit, from the moment it was decided to the
// process's end.
inline constexpr int quitBoundMs = 2000;
// Kept of that bound for what comes after the checkpoint: the settings and
// the log written out, and the process's end.
inline constexpr int lastStepsMs = 250;
// How long the store's last checkpoint may wait for connections that still
// read or write: what is left of the quit's bound now, less lastStepsMs;
// nothing when the pool's work was left behind (its reads do not end
// within the quit). A checkpoint that waits no longer leaves the rest of
// the store's log to the next start.
int checkpointWaitMs(bool workEnded);
// Writes out the settings and the log on a thread of its own, waiting for
// them at most ms: true when they were written within it.
bool writeOutLastWithin(qint64 ms);
}
