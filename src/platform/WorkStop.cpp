/*
 * Ends pooled work early by running registered handlers once. Registering, raising and releasing
 * share one mutex, so a handler is either in the list raise() takes or runs during registration. A
 * thread-local pointer tells code which stop applies.
 */
#include "platform/WorkStop.h"

#include <algorithm>
#include <utility>

namespace {
thread_local WorkStop* currentStop = nullptr;
}

WorkStop& WorkStop::current()
{
    if (currentStop)
        return *currentStop;
    // Shared by every thread that runs no pooled work; nobody raises it.
    static WorkStop never;
    return never;
}

void WorkStop::raise()
{
    std::lock_guard lock(mutex_);
    if (store_.raised())
        return;
    store_.raise();
    std::vector<std::pair<quint64, Handler>> handlers;
    // Emptied before the first call, so a hook released later finds no entry to erase.
    handlers.swap(handlers_);
    for (auto& [id, handler] : handlers)
        handler();
}

WorkStop::Hook WorkStop::onRaise(Handler handler)
{
    std::lock_guard lock(mutex_);
    if (store_.raised()) {
        handler();
        return {};
    }
    const quint64 id = ++nextId_;
    handlers_.emplace_back(id, std::move(handler));
    return Hook(this, id);
}

void WorkStop::Hook::release()
{
    // Null after a move or release; otherwise the stop must still be alive.
    if (!stop_)
        return;
    std::lock_guard lock(stop_->mutex_);
    auto& list = stop_->handlers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& h) { return h.first == id_; }), list.end());
    stop_ = nullptr;
}

WorkStop::Hook::~Hook() { release(); }

WorkStop::Hook::Hook(Hook&& other) noexcept
    : stop_(std::exchange(other.stop_, nullptr))
    , id_(other.id_)
{
}

WorkStop::Hook& WorkStop::Hook::operator=(Hook&& other) noexcept
{
    if (this != &other) {
        // Without this the old handler would stay listed with no hook to remove it.
        release();
        stop_ = std::exchange(other.stop_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

WorkStop::Scope::Scope(WorkStop* stop)
    : previous_(currentStop)
{
    currentStop = stop;
}

// Nested scopes must end in reverse order, on the thread that made them.
WorkStop::Scope::~Scope() { currentStop = previous_; }
