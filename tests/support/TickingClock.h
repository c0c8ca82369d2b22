#pragma once

#include "platform/Clock.h"

#include <QDateTime>

// A clock whose every look costs a millisecond: work that looks at it after
// every few items to end its step ends each step after a few of them. Its
// shots never run.
class TickingClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC).addMSecs(ticks_); }
    qint64 monotonicMs() const override { return ++ticks_; }
    TimerId singleShot(qint64, QObject*, std::function<void()>) override { return nextTimerId(); }
    void cancel(TimerId) override { }

private:
    mutable qint64 ticks_ = 0;
};
