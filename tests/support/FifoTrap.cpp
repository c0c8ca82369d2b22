#include "support/FifoTrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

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
            // Without a reader a non-blocking open for writing fails: nobody waited.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fired_ = true;
                ::close(fd);
            }
        }
        stop_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
    }
}
