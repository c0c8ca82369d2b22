#pragma once

// A death test's process starts a child, tells the test process its number
// and ends; the child then belongs to nobody, and the test watches whether
// it ends with its parent. (The test process is made the orphans' reaper
// with PR_SET_CHILD_SUBREAPER, so it can reap the one it looks for.)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrphanWatch {
// Found by the test process's number: the death test's process runs in a
// home of its own.
inline QString pidFile(const QString& tag, pid_t testProcess)
{
    return QDir::tempPath() + QStringLiteral("/halvora-%1-%2").arg(tag).arg(testProcess);
}

// In the death test's process.
inline void tell(const QString& tag, qint64 pid)
{
    QFile out(pidFile(tag, ::getppid()));
    if (out.open(QIODevice::WriteOnly))
        out.write(QByteArray::number(pid));
}

// In the test process: the number told, or 0.
inline pid_t told(const QString& tag)
{
    QFile in(pidFile(tag, ::getpid()));
    if (!in.open(QIODevice::ReadOnly))
        return 0;
    const pid_t pid = pid_t(in.readAll().toLongLong());
    in.remove();
    return pid;
}

// Waits (at most limitMs) until the process is gone; true when it went.
// For a process that is not our child: its pidfd turns readable when it ends.
inline bool endsWithin(qint64 pid, int limitMs)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd p {fd, POLLIN, 0};
    const bool ended = ::poll(&p, 1, limitMs) == 1;
    ::close(fd);
    return ended;
}

struct Reaped {
    bool ended = false;
    int status = 0;
};

// Whether the orphan ended within the limit; it is ended and reaped either way.
inline Reaped reap(pid_t pid, int limitMs)
{
    Reaped out;
    out.ended = endsWithin(pid, limitMs);
    if (!out.ended)
        ::kill(pid, SIGKILL);
    ::waitpid(pid, &out.status, 0);
    return out;
}
}
