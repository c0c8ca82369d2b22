#include "support/FifoTrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FifoTrap::FifoTrap(int patienceMs)
    : patienceMs_(patienceMs)
    , thread_([this] { watch(); })
{
}

FifoTrap::~FifoTrap()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
    for (const int fd : std::as_const(readers_))
        ::close(fd);
}

bool FifoTrap::drainWriter(const QString& path)
{
    const auto it = readers_.constFind(path);
    if (it == readers_.constEnd())
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(*it, buffer, sizeof buffer);
        if (n > 0)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // A writer holds the other end.
            fired_ = true;
            return true;
        }
        // No writer (any more).
        ::close(*it);
        readers_.erase(it);
        return true;
    }
}

bool FifoTrap::make(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        return false;
    std::lock_guard lock(mutex_);
    paths_ << path;
    return true;
}

void FifoTrap::watch()
{
    std::unique_lock lock(mutex_);
    if (stop_.wait_for(lock, std::chrono::milliseconds(patienceMs_), [this] { return stopping_; }))
        return;
    // Past the patience: let every reader go, again and again, until the test ends.
    while (!stopping_) {
        for (const QString& path : std::as_const(paths_)) {
            const QByteArray name = QFile::encodeName(path);
            if (drainWriter(path))
                continue;
            // Without a reader a non-blocking open for writing fails: nobody waited.
            const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fired_ = true;
                ::close(fd);
            }
            // A writer waiting for a reader: read what it writes until it
            // closes (closing first would end the writer by SIGPIPE).
            const int in = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (in >= 0) {
                readers_.insert(path, in);
                drainWriter(path);
            }
        }
        stop_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
    }
}
