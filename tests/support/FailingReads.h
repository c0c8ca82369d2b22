#pragma once

#include <QString>

// A disk whose reads can fail: SQLite's file layer with a stand-in put in
// front of it as the default while this lives, failing chosen reads of one
// file with an I/O error (what a failing sector gives). A stand-in because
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
};
