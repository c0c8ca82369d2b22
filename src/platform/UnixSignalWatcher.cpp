#include "platform/UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/socket.h>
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

[[noreturn]] void watchdog()
{
    while (::sem_wait(&g_armed) != 0) {
    }
    const int sig = g_endSignal.load();
    const int ms = g_watchdogMs.load();
    timespec left {ms / 1000, long(ms % 1000) * 1000000L};
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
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
