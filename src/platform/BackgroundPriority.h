#pragma once

#include <QString>

// Work beside the user that reads a whole file (the store's check) takes
// the smallest share of the cores and the disk the usual classes give, so a
// search typed right after a start runs nearly as on a quiet machine. Not
// the idle classes: a stopped check must still get the moment it needs to
// end, or the quit waits for it. Not for work that holds a lock others wait
// for: a thread with so small a share would keep it long.
class BackgroundPriority {
public:
    // The calling thread from now on, for good: an unprivileged thread
    // cannot take its priority back, so only a thread kept for such work
    // calls this. `name` (at most 15 bytes) tells the thread apart in the
    // system's lists of threads. False when the system refused.
    static bool lowerCurrentThread(const char* name);
};
