#pragma once

#include <QString>

#include <utility>

// A disk whose reads can fail or stall: SQLite's file layer with a stand-in
// put in front of it as the default while this lives, failing chosen reads
// of one file with an I/O error (what a failing sector gives), or holding
// one until it is let go (a slow disk, so a test can act while work reads). A stand-in because
// the real thing (a device-mapper error target) needs kernel modules a test
// machine does not have. Connections opened with another named file layer
// pass by it, but for the store's own (its main connection) when asked.
class FailingReads {
public:
    enum class Connections { defaultLayer, alsoTheStores };
    // Watches the connections opened from now on.
    explicit FailingReads(Connections connections = Connections::defaultLayer);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // The next `count` reads of the file at `path` that reach past
    // `fromOffset` (and start before `toOffset`, when given) fail.
    void failNext(const QString& path, int count, qint64 fromOffset = 0, qint64 toOffset = -1);
    // Where the leaf page in the middle of a table's or an index's pages,
    // in key order, lies in the store file at `path`: [from, to).
    static std::pair<qint64, qint64> middleLeaf(const QString& path, const QString& name);
    // Where the first overflow page holding `marker` (a part of a large
    // value) lies in the store file at `path`: [from, to); {-1, -1} when none does.
    static std::pair<qint64, qint64> overflowPageHolding(const QString& path, const QByteArray& marker);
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
