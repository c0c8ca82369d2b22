#pragma once

#include "platform/Clock.h"

#include <map>

// A clock that moves only when the test says so. Installed with
// ManualClock::Scope so it is removed again at the end of the test.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 0)));

    QDateTime now() const override { return now_; }
    qint64 monotonicMs() const override { return start_.msecsTo(now_); }
    TimerId singleShot(qint64 ms, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward, running every timer that falls due, in order.
    void advance(qint64 ms);
    int pendingTimers() const { return int(timers_.size()); }
    // Every shot armed from now on runs this much after it was due, as shots
    // of a busy event loop do.
    void setLateness(qint64 ms) { lateness_ = ms; }

    struct Scope {
        explicit Scope(ManualClock& c) { Clock::setShared(&c); }
        ~Scope() { Clock::setShared(nullptr); }
    };

private:
    struct Pending {
        QDateTime due;
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> fn;
    };
    QDateTime start_;
    QDateTime now_;
    qint64 lateness_ = 0;
    std::map<TimerId, Pending> timers_;
};
