#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

// Rows read on one thread and made into objects on another, handed over in
// batches whose storage goes back to the reader instead of being freed.
template <class Batch>
class BatchHandoff {
public:
    // Reader: storage for the next batch, once the maker is not too far behind.
    Batch empty()
    {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [this] { return !spare_.empty() || made_ < kInFlight || abandoned_; });
        if (spare_.empty()) {
            ++made_;
            return Batch{};
        }
        Batch b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    void publish(Batch b)
    {
        change([&] { full_.push_back(std::move(b)); });
    }
    void finish()
    {
        change([&] { finished_ = true; });
    }
    // Maker: the next batch, or nothing once the reader finished.
    std::optional<Batch> next()
    {
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [this] { return finished_ || !full_.empty(); });
        if (full_.empty())
            return std::nullopt;
        Batch b = std::move(full_.front());
        full_.pop_front();
        return b;
    }
    // Maker, without waiting: the next batch, or nothing when none is ready;
    // ended tells whether the reader finished and every batch was taken.
    std::optional<Batch> tryNext(bool& ended)
    {
        std::lock_guard lock(mutex_);
        ended = finished_ && full_.empty();
        if (full_.empty())
            return std::nullopt;
        Batch b = std::move(full_.front());
        full_.pop_front();
        return b;
    }
    // Maker: nobody takes batches any more; the reader's waits end at once.
    void abandon()
    {
        change([&] { abandoned_ = true; });
    }
    void giveBack(Batch b)
    {
        change([&] { spare_.push_back(std::move(b)); });
    }

private:
    template <class Change>
    void change(Change apply)
    {
        {
            std::lock_guard lock(mutex_);
            apply();
        }
        moved_.notify_all();
    }

    static constexpr int kInFlight = 8;
    std::mutex mutex_;
    std::condition_variable moved_;
    std::deque<Batch> full_;
    std::vector<Batch> spare_;
    int made_ = 0;
    bool finished_ = false;
    bool abandoned_ = false;
};
