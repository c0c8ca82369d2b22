#pragma once

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A system-log socket of a test's own, as journald keeps /dev/log: a bound
// datagram socket. Point HALVORA_SYSLOG_SOCKET at `path` before the logger starts.
struct LogDaemon {
    explicit LogDaemon(const QByteArray& path)
        : path(path)
    {
        ::unlink(path.constData());
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // Room for every datagram of a test, so the sender never waits for a reader.
        int size = 8 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ~LogDaemon()
    {
        ::close(fd);
        ::unlink(path.constData());
    }
    LogDaemon(const LogDaemon&) = delete;
    LogDaemon& operator=(const LogDaemon&) = delete;
    // The datagrams received so far, without waiting.
    QList<QByteArray> drain() const
    {
        QList<QByteArray> out;
        // Room for the largest datagram a sender's buffer lets through.
        std::vector<char> buffer(size_t(1) << 20);
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n < 0)
                return out;
            out.append(QByteArray(buffer.data(), int(n)));
        }
    }
    QByteArray path;
    int fd = -1;
    bool bound = false;
};
