#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Things that can stand where the program expects a file (FIFOs are FifoTrap's).
namespace OddFiles {
// A Unix socket left at `path` (its folders made); false when that fails.
// An address holds at most 107 bytes: the socket is bound through its
// folder's own descriptor, so that a deep temporary folder does not matter.
inline bool makeSocket(const QString& path)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const QByteArray name = "/proc/self/fd/" + QByteArray::number(folder) + '/' + QFile::encodeName(info.fileName());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    bool bound = false;
    if (size_t(name.size()) < sizeof address.sun_path) {
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    ::close(folder);
    return bound;
}

// A file of `bytes` that takes no room on the disk (sparse, all zeros).
inline bool makeSparse(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(bytes);
}
}
