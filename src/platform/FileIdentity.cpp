/*
 * Asks the kernel for a file's device and inode numbers and for its birth time.
 */
#include "platform/FileIdentity.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity {quint64(st.st_dev), quint64(st.st_ino)};
}

qint64 FileIdentity::birthOf(int fd, const char* path)
{
    struct statx stx {};
    const int flags = (*path ? 0 : AT_EMPTY_PATH) | AT_SYMLINK_NOFOLLOW;
    // The call can succeed without a birth time, so the mask is checked too.
    if (::statx(fd, path, flags, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME))
        return 0;
    // For example, 2 s and 5 ns give 2000000005.
    return qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}

qint64 FileIdentity::birthOf(const QString& path) { return birthOf(AT_FDCWD, QFile::encodeName(path).constData()); }
