#pragma once

#include "platform/WorkStop.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// The one owner of work beside the user: a pool of the program's own (Qt's
// global pool is waited for by the application's destructor, with no way to
// stop what runs there). Each piece of work has a stop (WorkStop, also the
// thread's WorkStop::current() while it runs); stop() raises all of them at
// quit, ends every child process and waits, for a bounded time, until the
// work is over. Each piece is known by where it was started (file and line),
// so that a quit that waits can say for what.
//
// An object of the application's life: main makes one, each test case its
// own (a stopped pool stays stopped). The pool made last that still lives is
// shared(); going, it stops what still runs and hands the place back.
class WorkPool {
public:
    WorkPool();
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The living pool made last; where nobody made one (a tool), one made on
    // first use that lives as long as the process.
    static WorkPool& shared();

    // Runs fn() on the pool under `stop`; a result that the stop cut short is
    // the work's own to tell apart (it reads stop->raised()). The last two
    // arguments name the work by the place that starts it; leave them out.
    template <typename Fn>
    auto run(WorkStopPtr stop, Fn fn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
        -> QFuture<std::invoke_result_t<Fn>>
    {
        enlist(stop, file, line);
        return QtConcurrent::run(&pool_, [this, stop = std::move(stop), fn = std::move(fn)] {
            const Shift shift(*this, stop);
            return fn();
        });
    }
    // The same with a stop nobody but the quit raises.
    template <typename Fn>
    auto run(Fn fn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        return run(WorkStop::create(), std::move(fn), file, line);
    }
    // Work that hands its results over one by one (promise.addResult):
    // whoever watches the future receives them as they come.
    template <typename T, typename Fn>
    QFuture<T> runReporting(WorkStopPtr stop, Fn fn, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        enlist(stop, file, line);
        return QtConcurrent::run(&pool_, [this, stop = std::move(stop), fn = std::move(fn)](QPromise<T>& promise) {
            const Shift shift(*this, stop);
            fn(promise);
        });
    }

    // The first step of the quit, at once when it is decided: raises every
    // stop (work started from now on starts stopped) and waits for nothing.
    void askToStop();
    // How long the quit waits for the work: after sayAfterMs the log names
    // what still runs; after giveUpAfterMs the quit goes on without it.
    struct Bounds {
        int sayAfterMs = 2000;
        int giveUpAfterMs = 5000;
    };
    // The quit: raises every stop, ends every child process and returns
    // true when no work runs any more. False when some did not end within
    // the bound: it holds a thread that no stop reaches (a library call that
    // does not return), and the process must end without waiting for it.
    bool stop(Bounds bounds);
    bool stop() { return stop(Bounds {}); }
    bool isStopping() const;
    // Milliseconds of the shared clock since the stop was first asked for
    // (0 before): the quit's waits count from the moment it was decided.
    qint64 msSinceAskedToStop() const;
    // Where each piece of work that runs now was started ("File.cpp:12").
    QStringList running() const;

    // While it lives, the work on this thread sits in a library call that
    // no stop reaches and that may wait for a process of the library's own
    // (the media framework's first start scans its plugins in a helper it
    // waits for). The quit does not wait for such work: once nothing else
    // runs, stop() returns false at once and the process ends without it.
    class OutOfReach {
    public:
        OutOfReach();
        ~OutOfReach();
        OutOfReach(const OutOfReach&) = delete;
        OutOfReach& operator=(const OutOfReach&) = delete;

    private:
        const WorkStop* stop_;
    };

private:
    void enlist(const WorkStopPtr& stop, const char* file, int line);
    void discharge(const WorkStop* stop);

    // While a piece of work runs: its stop is the thread's current one.
    class Shift {
    public:
        Shift(WorkPool& pool, const WorkStopPtr& stop)
            : pool_(pool)
            , stop_(stop.get())
            , scope_(stop.get())
        {
        }
        ~Shift() { pool_.discharge(stop_); }

    private:
        WorkPool& pool_;
        const WorkStop* stop_;
        WorkStop::Scope scope_;
    };

    struct Piece {
        WorkStopPtr stop;
        const char* file = nullptr;
        int line = 0;
    };

    // True when work runs and all of it is out of reach (mutex_ held).
    bool onlyOutOfReachRuns() const;

    QThreadPool pool_;
    mutable std::mutex mutex_;
    std::vector<Piece> running_;
    std::vector<const WorkStop*> outOfReach_;
    bool stopping_ = false;
    qint64 askedToStopAtMs_ = 0;
    WorkPool* previous_ = nullptr;
};
