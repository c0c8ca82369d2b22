#pragma once

#include <QString>

// Work beside the user that reads a whole file (the store's check) takes
// the smallest share of the disk the usual classes give, so a search typed
// right after a start reads nearly as on a quiet machine. The cores it
// shares as any thread does: the quit waits for a stopped check to end, and
// a thread whose share was lowered cannot have it back. On a busy machine
// such a thread (at the lowest share of the cores) went seconds without a
// core to notice its stop, and the quit with it. Not the idle classes, for
// the same reason. Not for work that holds a lock others wait for.
class BackgroundPriority {
public:
    // The calling thread from now on, for good: an unprivileged thread
    // cannot take its priority back, so only a thread kept for such work
    // calls this. `name` (at most 15 bytes) tells the thread apart in the
    // system's lists of threads. False when the system refused.
    static bool lowerCurrentThread(const char* name);
};
