#pragma once

#include <QString>

// Work beside the user that reads a whole file (the store's check) takes
// only what the user's own work leaves: CPU time when no other thread of the
// machine wants it, the disk when nobody else reads. A search typed right
// after a start then runs as fast as on a quiet machine. Not for work that
// holds a lock others wait for: a starved thread would keep it.
class BackgroundPriority {
public:
    // The calling thread from now on, for good: an unprivileged thread
    // cannot take its priority back, so only a thread kept for such work
    // calls this. `name` (at most 15 bytes) tells the thread apart in the
    // system's lists of threads. False when the system refused.
    static bool lowerCurrentThread(const char* name);
};
