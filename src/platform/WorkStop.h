#pragma once

#include "platform/persistence/StopSignal.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The stop of one piece of work beside the user (WorkPool). Raised when the
// work is no longer wanted (its screen closed, a newer request, the quit), it
// ends at once what the work waits for: the child processes it runs (see
// ChildProcesses::run) and the SQLite statements of the connections it
// watches through store(). Its loops read raised(). Thread-safe.
class WorkStop {
public:
    using Handler = std::function<void()>;

    static std::shared_ptr<WorkStop> create() { return std::make_shared<WorkStop>(); }

    // The stop of the work this thread runs for the pool; one that is never
    // raised on a thread that runs no such work. Deep helpers (an ffprobe
    // wait, a store read) find their stop here without every caller on the
    // way passing it down.
    static WorkStop& current();

    // Runs the handlers once each, on this thread, and raises store().
    void raise();
    bool raised() const { return store_.raised(); }
    // For the store: a connection watched by this signal (StopSignal::Watch,
    // SqliteDatabase::stopWhen(store().flag())) is interrupted by raise().
    StopSignal& store() { return store_; }

    // While it lives, raise() runs its handler; when the stop is already
    // raised, the handler runs at once. A handler must be quick and must not
    // touch this stop. Once the hook is gone, its handler neither runs nor
    // is still running.
    class Hook {
    public:
        Hook() = default;
        ~Hook();
        Hook(Hook&& other) noexcept;
        Hook& operator=(Hook&& other) noexcept;
        Hook(const Hook&) = delete;
        Hook& operator=(const Hook&) = delete;

    private:
        friend class WorkStop;
        Hook(WorkStop* stop, quint64 id)
            : stop_(stop)
            , id_(id)
        {
        }
        void release();
        WorkStop* stop_ = nullptr;
        quint64 id_ = 0;
    };
    [[nodiscard]] Hook onRaise(Handler handler);

    // Makes `stop` the current one of this thread while it lives.
    class Scope {
    public:
        explicit Scope(WorkStop* stop);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WorkStop* previous_;
    };

private:
    StopSignal store_;
    // Held while handlers run, so a hook that goes waits for its handler.
    std::recursive_mutex mutex_;
    quint64 nextId_ = 0;
    std::vector<std::pair<quint64, Handler>> handlers_;
};

using WorkStopPtr = std::shared_ptr<WorkStop>;
