#pragma once

#include <QtGlobal>

#include <functional>

#include <sys/types.h>

class StopSignal;

// Runs the store's work on the whole file before the main window (the check
// ahead of a one-time migration, the copies it is tried on, the wait for a
// file another program holds): on a thread of its own while the event loop
// turns, so that the start window can tell how far it is and can be closed.
// Main thread only.
class StartupWorker {
public:
    // indexing: a covering index the file lacks, built before the opening,
    // which would otherwise read its large table whole with no window up.
    enum class Step { waiting, checking, preparing, indexing };
    // How far the whole start is: bytes read of about total over all its
    // steps, so that one bar runs once from empty to full (total 0 while
    // that cannot be told); finished once the start goes on without it.
    struct Progress {
        Step step = Step::checking;
        qint64 done = 0;
        qint64 total = 0;
        bool finished = false;
    };
    using Observer = std::function<void(const Progress&)>;

    // Without an observer, each piece of work runs here and now. stop may be
    // null: then nothing stops the start.
    StartupWorker(Observer observer, StopSignal* stop);
    ~StartupWorker();
    StartupWorker(const StartupWorker&) = delete;
    StartupWorker& operator=(const StartupWorker&) = delete;

    // The bytes all the steps ahead read, about.
    void plan(qint64 totalBytes);
    // Runs work; bytes is its share of the plan. The work reads stop()
    // itself and ends early when it is raised.
    void run(Step step, qint64 bytes, const std::function<void()>& work);
    // Asks ready() every frame on this thread, with the event loop turning,
    // until it says yes (true), timeoutMs of the clock passed or the start
    // was stopped (false).
    bool waitFor(Step step, qint64 timeoutMs, const std::function<bool()>& ready);
    // Tells the observer that the start goes on without its window.
    void finish();

    StopSignal* stop() const { return stop_; }
    bool stopped() const;

    // Bytes a thread of this process has read from files so far (copies
    // included); -1 where the system does not tell.
    static qint64 bytesReadByThread(pid_t thread);

private:
    void report(Step step, qint64 done);

    Observer observer_;
    StopSignal* stop_;
    qint64 total_ = 0;
    // Bytes of the steps already done, and the most the bar has shown.
    qint64 base_ = 0;
    qint64 shown_ = 0;
};
