#include "platform/WritableOwnFile.h"

#include "platform/PartialFiles.h"

#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WritableOwnFile::WritableOwnFile(const QString& path, qint64 maxBytes, int extraFlags, unsigned createMode)
    : path_(path)
    , maxBytes_(maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // A first look without opening: some devices act on open itself.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        refusal_ = Refusal::notRegular;
        mode_ = st.st_mode;
        return;
    }
    const int access = (extraFlags & O_RDWR) ? O_RDWR : O_WRONLY;
    // O_NONBLOCK: a FIFO that took the file's place meanwhile answers at once
    // (no reader: ENXIO) instead of holding the open up.
    const int fd = ::open(name.constData(),
        access | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (extraFlags & O_APPEND), mode_t(createMode));
    if (fd < 0) {
        error_ = errno;
        refusal_ = error_ == ENXIO ? Refusal::notRegular
            : error_ == ENOENT || error_ == ENOTDIR ? Refusal::missing
                                                    : Refusal::unreadable;
        mode_ = error_ == ENXIO ? S_IFIFO : 0;
        return;
    }
    if (::fstat(fd, &st) != 0) {
        error_ = errno;
        ::close(fd);
        refusal_ = Refusal::unreadable;
        return;
    }
    size_ = st.st_size;
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes_) {
        ::close(fd);
        refusal_ = S_ISREG(st.st_mode) ? Refusal::tooLarge : Refusal::notRegular;
        mode_ = st.st_mode;
        return;
    }
    // Writes to a regular file never block anyway; the flag is for the open only.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
}

WritableOwnFile::~WritableOwnFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString WritableOwnFile::problem() const { return OutsideFile::describe(refusal_, mode_, error_, size_, maxBytes_); }

int WritableOwnFile::release() { return std::exchange(fd_, -1); }

namespace {
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// ".<name>.<tag>.tmp" beside `info`'s file, under a tag nobody could know
// before; the tag always of seven places, so the name's length is known.
QString temporaryBeside(const QFileInfo& info)
{
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".")
        + QString::number(QRandomGenerator::global()->generate(), 36).rightJustified(7, QLatin1Char('0')) + QStringLiteral(".tmp");
}
}

qsizetype WritableOwnFile::temporaryNameAddedBytes(const Replacement& how)
{
    const QString target = QStringLiteral("/x.md");
    const QString temporary = how.journaled ? PartialFiles::besideTarget(target) : temporaryBeside(QFileInfo(target));
    return temporary.section(QLatin1Char('/'), -1).toUtf8().size() - (target.toUtf8().size() - 1);
}

int WritableOwnFile::replaceFile(const QString& path, const QByteArray& bytes, const Replacement& how)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp;
    int fd = -1;
    if (how.journaled) {
        const QString partial = PartialFiles::besideTarget(path);
        if (!PartialFiles::shared().makeNew(partial))
            return errno;
        temp = QFile::encodeName(partial);
        fd = ::open(temp.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            PartialFiles::shared().discard(partial);
            return error;
        }
    }
    // Settled either way: renamed into place or removed.
    const auto settled = qScopeGuard([&] {
        if (how.journaled)
            PartialFiles::shared().keep(QFile::decodeName(temp));
    });
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = QFile::encodeName(temporaryBeside(info));
        // O_EXCL under a name nobody could know before: never an existing
        // file, never through a link.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(how.createMode));
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    struct stat existing {};
    if (how.keepModeOfRegularFile && ::lstat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 0777);
    int failure = 0;
    for (qsizetype done = 0; done < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            failure = errno;
        else if (n > 0)
            done += n;
        else if (n == 0)
            failure = EIO;
    }
    // EINVAL: a file system that cannot sync (some network and FUSE mounts).
    if (failure == 0 && how.durable && ::fsync(fd) != 0 && errno != EINVAL)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temp.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temp.constData());
        return failure;
    }
    if (how.durable) {
        const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return 0;
}

bool WritableOwnFile::replace(const QString& path, const QByteArray& bytes, QString* error)
{
    const int failure = replaceFile(path, bytes, Replacement {});
    if (failure != 0)
        *error = systemError(failure);
    return failure == 0;
}
