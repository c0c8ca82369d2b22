#pragma once

#include <functional>
#include <memory>
#include <vector>

// Cooperative cancellation of one multi-step asynchronous job. Whoever runs a
// step registers how to stop it (abort the reply, terminate ffmpeg, drop a
// pending pause); cancel() runs those handlers once, and every step checks
// isCancelled() before it touches state again.
class CancellationToken {
public:
    using Handler = std::function<void()>;

    static std::shared_ptr<CancellationToken> create() { return std::make_shared<CancellationToken>(); }

    bool isCancelled() const { return cancelled_; }

    void cancel()
    {
        if (cancelled_)
            return;
        cancelled_ = true;
        // Handlers may complete the job synchronously and register nothing new;
        // take them out first so a re-entrant call sees an empty list.
        std::vector<Handler> handlers;
        handlers.swap(handlers_);
        for (Handler& h : handlers)
            if (h)
                h();
    }

    // Replaces the handler of the step that runs now (one step at a time).
    // Runs it at once when the token is already cancelled.
    void setOnCancel(Handler handler)
    {
        handlers_.clear();
        if (!handler)
            return;
        if (cancelled_) {
            handler();
            return;
        }
        handlers_.push_back(std::move(handler));
    }

    void clearOnCancel() { handlers_.clear(); }

private:
    bool cancelled_ = false;
    std::vector<Handler> handlers_;
};

using CancellationTokenPtr = std::shared_ptr<CancellationToken>;
