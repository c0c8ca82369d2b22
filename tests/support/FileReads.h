#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// What this process reads from files, and what of a file the system's file
// cache holds: for tests and benches of work that must read little, or must
// leave a file cached for the user's next step.
namespace FileReads {
// Bytes this process has read from files so far, through every thread.
inline qint64 byThisProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return 0;
}

// Writes the file's pages out and lets the cache drop them, as after a
// reboot: the next read comes from the disk.
inline void dropFromCache(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    ::fdatasync(f.handle());
    ::posix_fadvise(f.handle(), 0, 0, POSIX_FADV_DONTNEED);
}

// Bytes of the file the cache holds; -1 when unknown.
inline qint64 cachedBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return -1;
    const size_t size = size_t(f.size());
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, f.handle(), 0);
    if (map == MAP_FAILED)
        return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((size + size_t(page) - 1) / size_t(page));
    const bool known = ::mincore(map, size, resident.data()) == 0;
    ::munmap(map, size);
    return known ? qint64(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; })) * page : -1;
}
}
