/*
 * Copies in blocks of 1 MiB and carries the first error to one exit, which closes both files and
 * removes a partial target. The stop is checked before each read, so it takes effect between
 * blocks.
 */
#include "services/audio/DurableCopy.h"

#include "platform/WorkStop.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int DurableCopy::copyWhole(const QByteArray& from, const QByteArray& to)
{
    const WorkStop& stop = WorkStop::current();
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    // With O_EXCL an existing target fails here with EEXIST, before the unlink below could delete
    // it.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (error == 0) {
        // A recording of hours is gigabytes: the quit does not wait for them.
        if (stop.raised()) {
            error = ECANCELED;
            break;
        }
        const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        // write() may take less than asked: after 300000 bytes the next call starts at offset
        // 300000. EINTR changes neither done nor error, so the same piece is retried.
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                error = errno;
            else if (w == 0)
                error = EIO;
            else if (w > 0)
                done += w;
        }
    }
    // EINVAL means the target does not support fsync, which does not fail the copy.
    if (error == 0 && ::fsync(out) != 0 && errno != EINVAL)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0)
        ::unlink(to.constData());
    return error;
}
