#pragma once

#include "platform/WorkStop.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

// The one owner of work beside the user: a pool of the program's own (Qt's
// global pool is waited for by the application's destructor, with no way to
// stop what runs there). Each piece of work has a stop (WorkStop, also the
// thread's WorkStop::current() while it runs); stop() raises all of them at
// quit, ends every child process and waits until the work is over.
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
    // the work's own to tell apart (it reads stop->raised()).
    template <typename Fn>
    auto run(WorkStopPtr stop, Fn fn) -> QFuture<std::invoke_result_t<Fn>>
    {
        enlist(stop);
        return QtConcurrent::run(&pool_, [this, stop = std::move(stop), fn = std::move(fn)] {
            const Shift shift(*this, stop);
            return fn();
        });
    }
    // The same with a stop nobody but the quit raises.
    template <typename Fn>
    auto run(Fn fn)
    {
        return run(WorkStop::create(), std::move(fn));
    }
    // Work that hands its results over one by one (promise.addResult):
    // whoever watches the future receives them as they come.
    template <typename T, typename Fn>
    QFuture<T> runReporting(WorkStopPtr stop, Fn fn)
    {
        enlist(stop);
        return QtConcurrent::run(&pool_, [this, stop = std::move(stop), fn = std::move(fn)](QPromise<T>& promise) {
            const Shift shift(*this, stop);
            fn(promise);
        });
    }

    // The quit: raises every stop (work started from now on starts stopped),
    // ends every child process and returns when no work runs any more.
    void stop();
    bool isStopping() const;

private:
    void enlist(const WorkStopPtr& stop);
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

    QThreadPool pool_;
    mutable std::mutex mutex_;
    std::vector<WorkStopPtr> running_;
    bool stopping_ = false;
    WorkPool* previous_ = nullptr;
};
