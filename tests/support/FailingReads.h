#pragma once

#include <QString>

// A disk whose reads can fail or stall: SQLite's file layer with a stand-in
// put in front of it as the default while this lives, failing chosen reads
// of one file with an I/O error (what a failing sector gives), or holding
// one until it is let go (a slow disk, so a test can act while work reads). A stand-in because
// the real thing (a device-mapper error target) needs kernel modules a test
// machine does not have. Connections opened with another named file layer
// pass by it.
class FailingReads {
public:
    FailingReads();
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // The next `count` reads of the file at `path` that reach past
    // `fromOffset` fail.
    void failNext(const QString& path, int count, qint64 fromOffset = 0);
    // How many reads failed so far.
    static int failed();

    // The read of the file at `path` that comes after `afterReads` more
    // reads of it waits (on whichever thread) until release().
    void holdRead(const QString& path, int afterReads);
    // Waits at most limitMs until that read waits; false when it did not come.
    bool waitUntilHeld(int limitMs);
    void release();
    // Counts the reads of the file at `path` from now on (failNext and
    // holdRead watch the file they name the same way).
    void watch(const QString& path);
    static int reads();
};
