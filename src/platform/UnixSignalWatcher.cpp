#include "platform/UnixSignalWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
// The first signal that asked to end; 0 while none did.
std::atomic<int> g_endSignal {0};
std::atomic<int> g_watchdogMs {UnixSignalWatcher::watchdogMs};
sem_t g_armed;

void handler(int sig)
{
    // Only async-signal-safe work here: one byte into the pipe, and the
    // watchdog woken by the first signal.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(g_fds[0], &b, 1);
    int none = 0;
    if (g_endSignal.compare_exchange_strong(none, sig))
        ::sem_post(&g_armed);
    errno = saved;
}

void say(const char* text)
{
    for (const char* p = text; *p;) {
        const ssize_t n = ::write(STDERR_FILENO, p, std::strlen(p));
        if (n <= 0)
            break;
        p += n;
    }
}

// Paths set before any signal, read by the watchdog only after one.
constexpr int kReleaseSlots = 4;
char g_release[kReleaseSlots][4096] = {};
std::atomic<int> g_releaseCount {0};

void sleepMs(int ms)
{
    timespec left {ms / 1000, long(ms % 1000) * 1000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

// A reader waiting in the open of a FIFO at one of our own paths is let go:
// a write-only open without blocking succeeds only while a reader waits, and
// closing it at once gives that reader an empty file. Nothing is written.
void releaseReaders()
{
    for (int i = 0; i < g_releaseCount.load(); ++i) {
        struct stat st {};
        if (::lstat(g_release[i], &st) != 0 || !S_ISFIFO(st.st_mode))
            continue;
        const int fd = ::open(g_release[i], O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
}

[[noreturn]] void watchdog()
{
    while (::sem_wait(&g_armed) != 0) {
    }
    const int sig = g_endSignal.load();
    const int ms = g_watchdogMs.load();
    const int release = std::min(ms, UnixSignalWatcher::releaseMs);
    sleepMs(release);
    // A reader let go may open the same name again at once (a lock file is
    // opened twice in a row): each one is let go while the bound runs.
    for (int waited = release;; ) {
        releaseReaders();
        if (waited >= ms)
            break;
        const int step = std::min(100, ms - waited);
        sleepMs(step);
        waited += step;
    }
    // Nothing here waits for the main thread: it may hold any lock. The
    // children go with the process (their parent-death signal).
    say("Halvora: the quit asked by a signal did not end in time; ending now\n");
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    // The signal is blocked on this thread and ends the process from
    // another; should it not, the process ends all the same.
    ::sleep(1);
    ::_exit(128 + sig);
}
}

UnixSignalWatcher& UnixSignalWatcher::shared()
{
    static UnixSignalWatcher* watcher = new UnixSignalWatcher();
    return *watcher;
}

void UnixSignalWatcher::setWatchdogMsForTesting(int ms) { g_watchdogMs.store(ms); }

void UnixSignalWatcher::releaseReadersAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int slot = g_releaseCount.load();
    if (slot >= kReleaseSlots || name.isEmpty() || name.size() >= int(sizeof g_release[0]))
        return;
    std::memcpy(g_release[slot], name.constData(), size_t(name.size()) + 1);
    g_releaseCount.store(slot + 1);
}

bool UnixSignalWatcher::endRequested() { return g_endSignal.load() != 0; }

UnixSignalWatcher::UnixSignalWatcher()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    ::sem_init(&g_armed, 0, 0);
    {
        // The watchdog takes none of the signals: they reach the threads
        // that deliver them, and its own kill ends the process elsewhere.
        sigset_t all, before;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        std::thread(watchdog).detach();
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalWatcher::deliverPending);
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the starter chose to ignore (nohup, a background job's
        // SIGINT) stays ignored.
        struct sigaction before {};
        if (sig != SIGTERM && ::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

void UnixSignalWatcher::deliverPending()
{
    unsigned char b = 0;
    while (g_fds[1] >= 0 && ::read(g_fds[1], &b, 1) == 1)
        emit terminationRequested(int(b));
}
