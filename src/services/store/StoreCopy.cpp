/*
 * Copies an SQLite store file by file and answers the questions around such a copy: its size, the
 * spare room, the free space and whether a file is SQLite at all. store() runs file() on the main
 * file and then on each side file that exists and is worth copying, and stops at the first result
 * that is not copied. storeBytes() leaves out a log by the same test as store().
 */
#include "services/store/StoreCopy.h"

#include "platform/OutsideFile.h"
#include "platform/persistence/StopSignal.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/statvfs.h>
#include <unistd.h>

namespace StoreCopy {
namespace {
const QStringList kSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};

// SQLite reads a write-ahead log only when it begins with one of its two
// magic numbers and throws any other content away at the next open: a log of
// gigabytes of zeros is left out of the copy instead of copied for nothing.
// A file that cannot be opened is left for the copy to refuse in words.
bool worthCopying(const QString& path, const QString& suffix)
{
    if (suffix != QLatin1String("-wal"))
        return true;
    OutsideFile log(path, std::numeric_limits<qint64>::max());
    if (!log.isOpen())
        return true;
    const QByteArray head = log.file().read(4);
    // A log shorter than four bytes, an empty one too, matches neither and is left out.
    return head == QByteArray("\x37\x7f\x06\x82", 4) || head == QByteArray("\x37\x7f\x06\x83", 4);
}
}

Result file(const QString& from, const QString& to, qint64 maxBytes, const StopSignal* stop)
{
    OutsideFile source(from, maxBytes);
    if (!source.isOpen())
        return {End::failed, QStringLiteral("%1: %2").arg(source.problem(), from)};
    QFile out(to);
    // NewOnly makes an existing target an error. This return comes before the clean-up below is
    // defined, so that file is not removed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {End::failed, out.errorString()};
    // Every later failure goes through here, so that no half-written target stays behind.
    auto failed = [&out](End end, const QString& why) {
        out.close();
        out.remove();
        return Result{end, why};
    };
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // A source that grows while it is read is copied up to maxBytes at most, and that still counts
    // as copied.
    qint64 left = maxBytes;
    while (left > 0) {
        // Asked once per buffer, so a stop waits for at most 1 MiB to be read and written.
        if (stop && stop->raised())
            return failed(End::stopped, QStringLiteral("stopped"));
        const qint64 n = source.file().read(buffer.data(), std::min<qint64>(buffer.size(), left));
        if (n < 0)
            return failed(End::failed, source.file().errorString());
        if (n == 0)
            break;
        // write() may take less than it was given, so the rest is offered again from where it
        // ended.
        for (qint64 written = 0; written < n;) {
            const ssize_t w = ::write(out.handle(), buffer.constData() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write that takes nothing sets no errno and is counted as a full disk. An
                // exhausted quota is also reported as noRoom.
                const int error = w < 0 ? errno : ENOSPC;
                return failed(error == ENOSPC || error == EDQUOT ? End::noRoom : End::failed, QString::fromLocal8Bit(std::strerror(error)));
            }
            written += w;
        }
        left -= n;
    }
    return {};
}

Result store(const QString& from, const QString& to, const StopSignal* stop)
{
    constexpr qint64 unbounded = std::numeric_limits<qint64>::max();
    if (Result c = file(from, to, unbounded, stop); c.end != End::copied)
        return c;
    // The main file's copy stays in place when a side file fails.
    for (const QString& s : kSuffixes) {
        if (!QFileInfo::exists(from + s) || !worthCopying(from + s, s))
            continue;
        if (Result c = file(from + s, to + s, unbounded, stop); c.end != End::copied)
            return c;
    }
    return {};
}

qint64 storeBytes(const QString& path)
{
    const QString log = path + QStringLiteral("-wal");
    // A missing log passes the test, as it cannot be opened, but adds a size of 0. The -shm file
    // is not counted.
    return QFileInfo(path).size() + (worthCopying(log, QStringLiteral("-wal")) ? QFileInfo(log).size() : 0);
}

// A sixteenth of the size, but at least 1 MiB: 160 MiB gives 10 MiB, while 8 MiB gives 1 MiB.
qint64 margin(qint64 bytes) { return std::max<qint64>(1 << 20, bytes / 16); }

qint64 freeBytes(const QString& path)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(path).constData(), &fs) != 0)
        return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

bool isSqliteFile(const QString& path)
{
    OutsideFile f(path, std::numeric_limits<qint64>::max());
    // The text has 15 characters; the length of 16 takes in its closing zero byte, which is part
    // of the header.
    static const QByteArray magic("SQLite format 3", 16);
    return f.isOpen() && f.file().read(16) == magic;
}

}
