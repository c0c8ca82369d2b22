#include "platform/SystemLogSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <paths.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {
// sendmmsg takes at most this many datagrams per call (UIO_MAXIOV).
constexpr size_t kBatch = 1024;
// An entry cut to fit a datagram keeps at least this much of its text; one
// that still does not fit is left out.
constexpr qsizetype kShortestCut = 64;

// Halves the text of a message (after its header of head bytes) at a
// character's start and marks the cut; false when too little would be left.
bool cutInHalf(QByteArray& message, qsizetype head)
{
    const qsizetype text = message.size() - head;
    if (text / 2 < kShortestCut)
        return false;
    qsizetype end = head + text / 2;
    while (end > head && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80)
        --end;
    message.truncate(end);
    message.append("\xe2\x80\xa6");
    return true;
}
}

QByteArray SystemLogSocket::socketPath()
{
    const QByteArray override = qgetenv("HALVORA_SYSLOG_SOCKET");
    return override.isEmpty() ? QByteArray(_PATH_LOG) : override;
}

SystemLogSocket::SystemLogSocket(int waitForDaemonMs)
    : path_(socketPath())
    , waitForDaemonMs_(waitForDaemonMs)
{
    struct stat info {};
    available_ = ::stat(path_.constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && size_t(path_.size()) < sizeof(sockaddr_un::sun_path);
    // Connected once, here, rather than on the first entry and again after
    // every failed send.
    if (available_)
        connectSocket();
}

SystemLogSocket::~SystemLogSocket() { closeSocket(); }

bool SystemLogSocket::connectSocket()
{
    closeSocket();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.constData(), size_t(path_.size()));
    // A datagram socket as journald and most daemons offer; a stream socket
    // where the daemon listens on one.
    for (const int type : { SOCK_DGRAM, SOCK_STREAM }) {
        fd_ = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return false;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            stream_ = type == SOCK_STREAM;
            return true;
        }
        const int error = errno;
        closeSocket();
        if (error != EPROTOTYPE)
            return false;
    }
    return false;
}

void SystemLogSocket::closeSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void SystemLogSocket::send(const std::vector<Entry>& entries)
{
    if (!available_ || entries.empty())
        return;
    if (fd_ < 0 && !connectSocket())
        return;

    // One time stamp for the batch: the entries of one wake of the writer lie
    // milliseconds apart.
    const time_t now = ::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%s %2d %02d:%02d:%02d", months[std::clamp(local.tm_mon, 0, 11)], local.tm_mday,
        local.tm_hour, local.tm_min, local.tm_sec);
    header_ = QByteArray(stamp) + " Halvora[" + QByteArray::number(qint64(::getpid())) + "]: ";

    messages_.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        QByteArray& m = messages_[i];
        m.resize(0);
        m.append('<').append(QByteArray::number(LOG_USER | (entries[i].priority & LOG_PRIMASK))).append('>');
        m.append(header_).append(entries[i].text);
        if (stream_)
            m.append('\0');
    }

    if (stream_) {
        QByteArray all;
        for (const QByteArray& m : messages_)
            all.append(m);
        const char* p = all.constData();
        qsizetype left = all.size();
        while (left > 0) {
            const ssize_t n = ::send(fd_, p, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    pollfd writable { fd_, POLLOUT, 0 };
                    if (::poll(&writable, 1, waitForDaemonMs_) > 0)
                        continue;
                }
                closeSocket();
                return;
            }
            p += n;
            left -= n;
        }
        return;
    }

    std::vector<iovec> vectors(std::min(kBatch, messages_.size()));
    std::vector<mmsghdr> headers(vectors.size());
    bool reconnected = false;
    size_t sent = 0;
    while (sent < messages_.size()) {
        const size_t count = std::min(kBatch, messages_.size() - sent);
        for (size_t i = 0; i < count; ++i) {
            QByteArray& m = messages_[sent + i];
            vectors[i] = iovec { m.data(), size_t(m.size()) };
            headers[i] = mmsghdr {};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = ::sendmmsg(fd_, headers.data(), unsigned(count), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The daemon's queue is full: it gets a moment to catch up, but a
        // daemon that hangs must not stall the log file behind it.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable { fd_, POLLOUT, 0 };
            if (::poll(&writable, 1, waitForDaemonMs_) > 0)
                continue;
            return;
        }
        // One entry larger than a datagram may be: it is cut to fit, or left
        // out, and the entries behind it still go.
        if (n < 0 && errno == EMSGSIZE) {
            QByteArray& m = messages_[sent];
            if (!cutInHalf(m, m.indexOf(header_) + header_.size()))
                ++sent;
            continue;
        }
        // The daemon was restarted: its new socket needs a new connection.
        if (!reconnected && (errno == ECONNREFUSED || errno == ENOTCONN) && connectSocket()) {
            reconnected = true;
            continue;
        }
        return;
    }
}
