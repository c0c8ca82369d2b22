#include "platform/ChildProcesses.h"

#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/WorkStop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr auto kLogSource = "Halvora/ChildProcesses";
// How often a run that hands on its output looks for more.
constexpr int kOutputPollMs = 200;

// Work on the pool's threads adopts children too.
std::atomic<ChildProcesses*> g_current {nullptr};

int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    return -1;
#endif
}

bool sendSignal(int pidfd, qint64 pid, int sig)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
#endif
    // A kernel without pidfds (before 5.3): the number is all there is.
    return pid > 0 && ::kill(pid_t(pid), sig) == 0;
}

// Waits until every pidfd tells its process ended, or the deadline; answers
// the ones still running.
std::vector<int> waitForEnds(std::vector<int> pidfds, QDeadlineTimer deadline)
{
    while (!pidfds.empty()) {
        std::vector<pollfd> fds;
        for (int fd : pidfds)
            fds.push_back(pollfd {fd, POLLIN, 0});
        const int left = int(deadline.remainingTime());
        if (left <= 0)
            break;
        const int ready = ::poll(fds.data(), fds.size(), left);
        if (ready < 0 && errno != EINTR)
            break;
        std::vector<int> running;
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
                running.push_back(p.fd);
        }
        pidfds.swap(running);
    }
    return pidfds;
}
}

ChildProcesses& ChildProcesses::shared()
{
    if (ChildProcesses* current = g_current.load())
        return *current;
    static ChildProcesses fallback;
    return fallback;
}

ChildProcesses::ChildProcesses()
    : previous_(g_current.exchange(this))
{
    // The grace's shot runs on the main thread, whichever thread made the owner.
    if (QCoreApplication* app = QCoreApplication::instance())
        lifetime_.moveToThread(app->thread());
}

ChildProcesses::~ChildProcesses()
{
    endAll();
    g_current.store(previous_);
    std::lock_guard lock(mutex_);
    for (const auto& [key, child] : children_) {
        if (child.pidfd >= 0)
            ::close(child.pidfd);
    }
}

void ChildProcesses::adopt(QProcess& process, std::function<void()> modifier)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    // The signal comes when the thread that started the child ends, and the
    // work that starts one waits for it on that thread.
    process.setChildProcessModifier([parent, modifier = std::move(modifier)] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent died before the line above: nobody would kill us.
        if (::getppid() != parent)
            ::_exit(127);
        if (modifier)
            modifier();
    });
    const QProcess* key = &process;
    // Called on the thread the process runs on, whatever the context's.
    QObject::connect(&process, &QProcess::started, &lifetime_, [this, key] { enlist(key, key->processId()); }, Qt::DirectConnection);
    QObject::connect(&process, &QProcess::finished, &lifetime_, [this, key] { discharge(key); }, Qt::DirectConnection);
    QObject::connect(&process, &QObject::destroyed, &lifetime_, [this, key] { discharge(key); }, Qt::DirectConnection);
}

void ChildProcesses::enlist(const QProcess* key, qint64 pid)
{
    // The child cannot have been reaped yet: that happens only after
    // `started`, so the pidfd is this child's.
    const int pidfd = openPidfd(pid);
    std::lock_guard lock(mutex_);
    auto& child = children_[key];
    if (child.pidfd >= 0)
        ::close(child.pidfd);
    child = Child {pidfd, pid, ++nextSerial_};
    // Started while the program quits.
    if (ending_)
        sendSignal(child.pidfd, child.pid, SIGKILL);
}

void ChildProcesses::discharge(const QProcess* key)
{
    std::lock_guard lock(mutex_);
    const auto it = children_.find(key);
    if (it == children_.end())
        return;
    if (it->second.pidfd >= 0)
        ::close(it->second.pidfd);
    children_.erase(it);
}

bool ChildProcesses::signal(const QProcess* key, quint64 serial, int sig)
{
    std::lock_guard lock(mutex_);
    const auto it = children_.find(key);
    if (it == children_.end() || (serial != 0 && it->second.serial != serial))
        return false;
    return sendSignal(it->second.pidfd, it->second.pid, sig);
}

void ChildProcesses::end(const QProcess& process)
{
    const QProcess* key = &process;
    quint64 serial = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = children_.find(key);
        if (it == children_.end())
            return;
        serial = it->second.serial;
        sendSignal(it->second.pidfd, it->second.pid, SIGTERM);
    }
    // The clock's shots run on the main thread; a stop raised elsewhere arms its shot there.
    auto arm = [this, key, serial] { Clock::shared().singleShot(graceMs, &lifetime_, [this, key, serial] { signal(key, serial, SIGKILL); }); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        arm();
    else
        QMetaObject::invokeMethod(&lifetime_, arm, Qt::QueuedConnection);
}

ChildProcesses::Run ChildProcesses::run(const QString& program, const QStringList& arguments, int limitMs)
{
    return run(program, arguments, limitMs, {});
}

ChildProcesses::Run ChildProcesses::run(const QString& program, const QStringList& arguments, int limitMs, const OutputSink& onOutput)
{
    Run answer;
    WorkStop& stop = WorkStop::current();
    if (stop.raised()) {
        answer.stopped = true;
        return answer;
    }
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    adopt(p);
    p.start(program, arguments);
    if (!p.waitForStarted(-1))
        return answer;
    answer.started = true;
    bool stopped = false;
    {
        // Ends the child when the work is no longer wanted; the wait below
        // then returns with the child's end.
        const WorkStop::Hook hook = stop.onRaise([this, &p, &stopped] {
            stopped = true;
            end(p);
        });
        QElapsedTimer waited;
        waited.start();
        bool ended = false;
        if (!onOutput) {
            ended = p.waitForFinished(limitMs);
        } else {
            // Read as it comes: a child that writes more than a pipe holds
            // would otherwise wait for us as we wait for it.
            while (!ended && (limitMs < 0 || waited.elapsed() < limitMs)) {
                ended = p.waitForFinished(kOutputPollMs) || p.state() == QProcess::NotRunning;
                if (p.bytesAvailable() > 0 || ended) {
                    answer.standardOutput += p.readAllStandardOutput();
                    onOutput(answer.standardOutput);
                }
            }
        }
        if (!ended) {
            p.kill();
            p.waitForFinished(1000);
            answer.exitStatus = QProcess::CrashExit;
            return answer;
        }
    }
    answer.stopped = stopped;
    answer.finished = !stopped;
    answer.exitStatus = p.exitStatus();
    answer.exitCode = p.exitCode();
    answer.standardOutput += p.readAllStandardOutput();
    answer.standardError = p.readAllStandardError();
    return answer;
}

void ChildProcesses::endAll(int graceMs)
{
    std::vector<int> pidfds;
    std::vector<qint64> withoutPidfd;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (const auto& [key, child] : children_) {
            sendSignal(child.pidfd, child.pid, SIGTERM);
            // Copies: a child that ends meanwhile closes its listed one.
            if (child.pidfd >= 0)
                pidfds.push_back(::fcntl(child.pidfd, F_DUPFD_CLOEXEC, 0));
            else
                withoutPidfd.push_back(child.pid);
        }
    }
    std::vector<int> running = waitForEnds(pidfds, QDeadlineTimer(graceMs));
    for (int fd : running)
        sendSignal(fd, 0, SIGKILL);
    for (qint64 pid : withoutPidfd)
        sendSignal(-1, pid, SIGKILL);
    // SIGKILL ends a process at once, unless the kernel holds it in an
    // uninterruptible read; the quit does not wait for that for long.
    waitForEnds(running, QDeadlineTimer(graceMs));
    for (int fd : pidfds)
        ::close(fd);
}

bool ChildProcesses::startDetachedNow(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool ChildProcesses::startWatchedNow(const QString& program, const QStringList& arguments)
{
    std::vector<QByteArray> args {QFile::encodeName(program)};
    for (const QString& a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No parent-death signal and no adoption: the user's program outlives
    // the quit, as a detached start does.
    if (const int error = ::posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), environ); error != 0) {
        AppLogger::shared().warning(QStringLiteral("%1 could not be started: %2").arg(program, QString::fromLocal8Bit(std::strerror(error))),
            kLogSource);
        return false;
    }
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    if (pidfd >= 0) {
        pollfd p {pidfd, POLLIN, 0};
        ended = ::poll(&p, 1, watchMs) == 1;
        ::close(pidfd);
    }
    if (!ended) {
        // Handed on to a program that stays (a browser started in its
        // place): reaped when it ends, so it leaves no zombie behind.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return true;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    AppLogger::shared().warning(QStringLiteral("%1 ended with %2 %3")
                                    .arg(program, WIFEXITED(status) ? QStringLiteral("exit code") : QStringLiteral("signal"))
                                    .arg(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)),
        kLogSource);
    return false;
}

namespace {
std::mutex g_noticeMutex;
ChildProcesses::StartFailureNotice g_startFailureNotice;

void sayStartFailed(const QString& program)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [program] {
        ChildProcesses::StartFailureNotice notice;
        {
            const std::lock_guard lock(g_noticeMutex);
            notice = g_startFailureNotice;
        }
        if (notice)
            notice(program);
    }, Qt::QueuedConnection);
}
}

void ChildProcesses::setStartFailureNotice(StartFailureNotice notice)
{
    const std::lock_guard lock(g_noticeMutex);
    g_startFailureNotice = std::move(notice);
}

void ChildProcesses::launchDetached(
    const QString& program, const QStringList& arguments, std::function<void()> failed, Launch launch, FailureSaid said)
{
    // The start reads a pipe until the child has run exec: no stop reaches
    // that, and the program started is not ours to wait for. A thread of its
    // own: in the pool's queue, behind an export or a count, the start the
    // user just asked for would wait unseen.
    auto done = std::make_shared<std::atomic_bool>(false);
    // A start that never comes back leaves a word in the log, where anyone
    // who wonders why nothing opened looks.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        Clock::shared().singleShot(slowStartMs, app, [done, program] {
            if (!done->load())
                AppLogger::shared().warning(QStringLiteral("%1 has not started after %2 s").arg(program).arg(slowStartMs / 1000), kLogSource);
        });
    std::thread([program, arguments, failed = std::move(failed), launch = std::move(launch), done, said] {
        const bool started = launch(program, arguments);
        done->store(true);
        if (started)
            return;
        // The notice is queued first: whoever hears `failed` finds it on its way.
        if (said == FailureSaid::byNotice)
            sayStartFailed(program);
        if (failed)
            failed();
    }).detach();
}
