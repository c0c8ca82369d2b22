#pragma once

#include "support/FakeBackend.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The answers to one path wait on the fake backend's thread until the test
// lets them go: a request that has arrived and is not yet answered. Let go,
// each is answered with `reply` (or with what `answer` makes of its request);
// dropped, with no answer at all.
class HeldAnswer {
public:
    using Answer = std::function<FakeBackend::Reply(const FakeBackend::Request&)>;

    HeldAnswer(FakeBackend& fake, QString path, FakeBackend::Reply reply)
        : HeldAnswer(fake, std::move(path), Answer([reply = std::move(reply)](const FakeBackend::Request&) { return reply; }))
    {
    }
    HeldAnswer(FakeBackend& fake, QString path, Answer answer)
        : fake_(fake)
        , path_(std::move(path))
    {
        fake.setHandler(path_, [held = held_, answer = std::move(answer)](const FakeBackend::Request& request) {
            const FakeBackend::Reply reply = answer(request);
            std::unique_lock<std::mutex> lock(held->mutex);
            ++held->asked;
            held->changed.notify_all();
            held->changed.wait(lock, [&] { return held->free || held->permits > 0; });
            if (!held->free)
                --held->permits;
            return held->drop ? FakeBackend::Reply::drop() : reply;
        });
    }
    ~HeldAnswer()
    {
        release();
        fake_.clearScript(path_);
    }
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

    void release(bool drop = false)
    {
        std::lock_guard<std::mutex> lock(held_->mutex);
        held_->free = true;
        held_->drop = held_->drop || drop;
        held_->changed.notify_all();
    }
    // Lets one answer go, one held now or the next to arrive; the others wait.
    void releaseOne()
    {
        std::lock_guard<std::mutex> lock(held_->mutex);
        ++held_->permits;
        held_->changed.notify_all();
    }
    int asked()
    {
        std::lock_guard<std::mutex> lock(held_->mutex);
        return held_->asked;
    }

private:
    struct Held {
        std::mutex mutex;
        std::condition_variable changed;
        bool free = false;
        bool drop = false;
        int permits = 0;
        int asked = 0;
    };
    FakeBackend& fake_;
    QString path_;
    std::shared_ptr<Held> held_ = std::make_shared<Held>();
};
