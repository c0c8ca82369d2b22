#include "services/store/StartupWorker.h"

#include "platform/Clock.h"
#include "platform/persistence/StopSignal.h"

#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <thread>

#include <unistd.h>

StartupWorker::StartupWorker(Observer observer, StopSignal* stop)
    : observer_(std::move(observer))
    , stop_(stop)
{
}

StartupWorker::~StartupWorker() = default;

bool StartupWorker::stopped() const { return stop_ && stop_->raised(); }

qint64 StartupWorker::bytesReadByThread(pid_t thread)
{
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(thread));
    if (thread <= 0 || !io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

void StartupWorker::plan(qint64 totalBytes)
{
    total_ = std::max<qint64>(0, totalBytes);
    base_ = 0;
    shown_ = 0;
}

void StartupWorker::report(Step step, qint64 done)
{
    // The bar never runs backwards, whatever a step reads less than planned.
    if (total_ > 0)
        shown_ = std::max(shown_, std::min(done, total_));
    observer_({step, total_ > 0 ? shown_ : 0, total_, false});
}

void StartupWorker::run(Step step, qint64 bytes, const std::function<void()>& work)
{
    const auto advance = qScopeGuard([this, bytes] { base_ += std::max<qint64>(0, bytes); });
    if (!observer_) {
        work();
        return;
    }
    // The work has a thread of its own: the event loop turns meanwhile, so
    // the window repaints and its close button answers. Sockets wait: a
    // second start handing over its arguments is answered once the start is
    // through. The thread is a plain one, not a pool's: the program's quit
    // waits for nothing it has not stopped itself.
    std::atomic<pid_t> thread {0};
    std::atomic<qint64> readBefore {0};
    std::atomic_bool done {false};
    QEventLoop loop;
    // Said before the step begins: whoever watches the start sees each step
    // before any of its work has run.
    report(step, base_);
    std::thread runner([&] {
        const pid_t self = pid_t(::gettid());
        readBefore = bytesReadByThread(self);
        thread = self;
        work();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    auto tick = [&] {
        // An interrupt reaches only a statement that runs: one that began
        // just as the stop was raised gets the next.
        if (stopped())
            stop_->interruptAgain();
        const pid_t t = thread;
        const qint64 read = t == 0 ? -1 : bytesReadByThread(t);
        const bool known = bytes > 0 && read >= 0 && readBefore >= 0;
        report(step, base_ + (known ? std::min(read - readBefore, bytes) : 0));
    };
    QTimer timer;
    timer.setInterval(Clock::frameMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, tick);
    timer.start();
    if (!done)
        loop.exec(QEventLoop::ExcludeSocketNotifiers);
    runner.join();
}

bool StartupWorker::waitFor(Step step, qint64 timeoutMs, const std::function<bool()>& ready)
{
    const qint64 until = Clock::shared().monotonicMs() + timeoutMs;
    QEventLoop loop;
    bool answer = false;
    QTimer timer;
    timer.setInterval(Clock::frameMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if ((answer = ready()) || stopped() || Clock::shared().monotonicMs() >= until) {
            loop.quit();
            return;
        }
        if (observer_)
            observer_({step, 0, 0, false});
    });
    if (observer_)
        observer_({step, 0, 0, false});
    timer.start();
    loop.exec(QEventLoop::ExcludeSocketNotifiers);
    return answer;
}

void StartupWorker::finish()
{
    if (observer_)
        observer_({Step::checking, shown_, total_, true});
}
