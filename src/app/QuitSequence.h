#pragma once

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
// then the store's last checkpoint, the settings and the log written out.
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
}
