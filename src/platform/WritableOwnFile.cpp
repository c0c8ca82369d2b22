#include "platform/WritableOwnFile.h"

#include <QFile>
#include <QFileInfo>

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
}

bool WritableOwnFile::replace(const QString& path, const QByteArray& bytes, QString* error)
{
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    // mkstemp: O_CREAT|O_EXCL, 0600, under a name nobody could know before.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    int failure = 0;
    for (qsizetype done = 0; done < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            failure = errno;
        else if (n > 0)
            done += n;
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(temp.constData(), target.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temp.constData());
        *error = systemError(failure);
        return false;
    }
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
