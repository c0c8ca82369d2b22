#pragma once

#include "support/FakeBackend.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// The balance answer waits on the fake backend's thread until the test lets it go.
class HeldBalance {
public:
    explicit HeldBalance(FakeBackend& fake, qint64 cents = 5000)
        : fake_(fake)
    {
        fake.setHandler(QStringLiteral("/api/balance"), [held = held_, cents](const FakeBackend::Request&) {
            std::unique_lock<std::mutex> lock(held->mutex);
            ++held->asked;
            held->released.wait(lock, [&] { return held->free; });
            return FakeBackend::Reply::json({{"balance_cents", cents}});
        });
    }
    ~HeldBalance()
    {
        release();
        fake_.clearScript(QStringLiteral("/api/balance"));
    }
    HeldBalance(const HeldBalance&) = delete;
    HeldBalance& operator=(const HeldBalance&) = delete;

    void release()
    {
        std::lock_guard<std::mutex> lock(held_->mutex);
        held_->free = true;
        held_->released.notify_all();
    }
    int asked()
    {
        std::lock_guard<std::mutex> lock(held_->mutex);
        return held_->asked;
    }

private:
    struct Held {
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
        int asked = 0;
    };
    FakeBackend& fake_;
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};
