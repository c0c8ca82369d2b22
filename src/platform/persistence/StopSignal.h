#pragma once

#include <atomic>
#include <mutex>
#include <vector>

struct sqlite3;
class SqliteDatabase;

// Tells work on another thread to stop, at once: a flag its loops and
// progress handlers read, and an interrupt of the statement each connection
// it watches is running. The interrupt is what ends SQLite's integrity
// check, which runs as one step and calls no progress handler. Thread-safe.
class StopSignal {
public:
    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Raises the flag and interrupts every watched connection. A statement
    // that starts in the moment between a loop reading the flag and the
    // interrupt is not ended by it: call interruptAgain() until the work is
    // over.
    void raise();
    void interruptAgain();
    bool raised() const { return raised_.load(std::memory_order_relaxed); }
    // For the calls that take a plain flag (progress handlers).
    const std::atomic_bool* flag() const { return &raised_; }

    // While it lives, raise() interrupts what db runs. Destroy it before the
    // connection closes. (An interrupt reaches only a statement that runs:
    // read the flag before starting one.)
    class Watch {
    public:
        Watch(StopSignal* signal, const SqliteDatabase& db);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        StopSignal* signal_;
        sqlite3* handle_;
    };

private:
    std::atomic_bool raised_ {false};
    std::mutex mutex_;
    std::vector<sqlite3*> watched_;
};
