/*
 * Opens a file for reading only when it is regular and within a size limit, then lends, duplicates
 * or copies it. The constructor does all the checking and leaves either an open file_ or a
 * recorded refusal, which isOpen() reports and the copy and hand-over methods test first. Both
 * copies end in copyBytes and differ in who makes the target: copyTo creates and removes it,
 * copyInto fills one its caller made. Lent file, duplicates and copies share one read offset, so
 * they must not be used at the same time.
 */
#include "platform/OutsideFile.h"

#include "platform/WorkStop.h"

#include "platform/AppLogger.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The mask drops the permission bits: a mode of 010644 leaves S_IFIFO, so "FIFO". describe() asks
// only for notRegular, so regular files need no case.
QString kindOf(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFIFO: return QStringLiteral("FIFO");
    case S_IFCHR: return QStringLiteral("character device");
    case S_IFBLK: return QStringLiteral("block device");
    case S_IFSOCK: return QStringLiteral("socket");
    case S_IFDIR: return QStringLiteral("folder");
    default: return QStringLiteral("special file");
    }
}

// Whole megabytes, rounded down: 1,572,864 bytes read as "1 MB", and anything under 1,048,576 as
// "0 MB".
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB"); }
}

OutsideFile::OutsideFile(const QString& path, qint64 maxBytes)
    : path_(path)
    , maxBytes_(maxBytes)
{
    const QByteArray name = QFile::encodeName(path);
    // A first look without opening: some devices act on open itself.
    struct stat st {};
    // stat follows links, so a link is judged by the file it leads to.
    if (::stat(name.constData(), &st) != 0) {
        refuse(errno == ENOENT || errno == ENOTDIR ? Refusal::missing : Refusal::unreadable, 0, errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        refuse(Refusal::notRegular, st.st_mode);
        return;
    }
    // O_NONBLOCK: should a FIFO have taken the file's place meanwhile, the
    // open returns at once instead of waiting for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        refuse(errno == ENOENT || errno == ENOTDIR ? Refusal::missing : Refusal::unreadable, 0, errno);
        return;
    }
    if (::fstat(fd, &st) != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        refuse(Refusal::unreadable, 0, error);
        return;
    }
    // Set before the check, so that problem() can name the size of a file refused as too large.
    size_ = st.st_size;
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes_) {
        ::close(fd);
        refuse(S_ISREG(st.st_mode) ? Refusal::tooLarge : Refusal::notRegular, st.st_mode);
        return;
    }
    // From here file_ owns the descriptor and closes it; only a failed open leaves that to this
    // code.
    if (!file_.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(Refusal::unreadable, 0, EIO);
    }
}

QFile* OutsideFile::handOver(QObject* parent) const
{
    if (!isOpen())
        return nullptr;
    // With a descriptor of its own, the new QFile stays readable after this object has closed
    // file_.
    const int fd = ::fcntl(file_.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto* file = new QFile(parent);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        return nullptr;
    }
    // A duplicate shares the offset with the door's own descriptor.
    file->seek(0);
    return file;
}

// Keeps only the raw facts; problem() turns them into words when asked. A refusal other than none
// is what makes isOpen() false.
void OutsideFile::refuse(Refusal refusal, unsigned mode, int error)
{
    refusal_ = refusal;
    mode_ = mode;
    error_ = error;
}

QString OutsideFile::problem() const { return describe(refusal_, mode_, error_, size_, maxBytes_); }

QString OutsideFile::describe(Refusal refusal, unsigned mode, int error, qint64 size, qint64 maxBytes)
{
    switch (refusal) {
    case Refusal::none: return {};
    case Refusal::notRegular: return QStringLiteral("not a regular file (%1)").arg(kindOf(mode));
    case Refusal::tooLarge: return megabytes(size) + QStringLiteral(", more than ") + megabytes(maxBytes);
    case Refusal::missing:
    case Refusal::unreadable: break;
    }
    // Only these two refusals carry an errno, so only they take the system's words.
    return QString::fromLocal8Bit(std::strerror(error));
}

void OutsideFile::logRefusal(const QString& what, const char* logSource) const
{
    if (refusal_ == Refusal::none || refusal_ == Refusal::missing)
        return;
    AppLogger::shared().warning(QStringLiteral("%1 skipped: %2: %3").arg(what, problem(), path_), logSource);
}

bool OutsideFile::copyTo(const QString& to, QString* error)
{
    if (!isOpen()) {
        *error = problem();
        return false;
    }
    QFile out(to);
    // NewOnly makes the open fail when the name is taken, so a later remove can only hit a file
    // made here.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = out.errorString();
        return false;
    }
    if (copyBytes(out, error))
        return true;
    out.remove();
    return false;
}

bool OutsideFile::copyInto(const QString& to, QString* error)
{
    if (!isOpen()) {
        *error = problem();
        return false;
    }
    // The caller made it empty a moment ago in a folder of the program's
    // own; anything else found there now is not written into.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // The order matters: fstat runs only on a valid descriptor, and st is read only once fstat has
    // filled it.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        *error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + to
                        : QStringLiteral("not the empty file made for the copy: ") + to;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *error = out.errorString();
        ::close(fd);
        return false;
    }
    return copyBytes(out, error);
}

bool OutsideFile::copyBytes(QFile& out, QString* error)
{
    // Reads through file() or a handed-over duplicate may have moved the shared offset.
    file_.seek(0);
    // Never more than the size checked: a file that grows meanwhile is cut there.
    qint64 left = maxBytes_;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // A catalogue may be hundreds of MB: the quit does not wait for its copy.
    const WorkStop& stop = WorkStop::current();
    while (left > 0) {
        // Asked before each chunk, so a stop waits for one chunk of at most 1 MiB.
        if (stop.raised()) {
            *error = QStringLiteral("stopped");
            return false;
        }
        // With a limit of 2.5 MiB and full reads, the chunks are 1, 1 and 0.5 MiB; then left is 0
        // and the loop ends.
        const qint64 n = file_.read(buffer.data(), std::min<qint64>(buffer.size(), left));
        if (n < 0) {
            *error = file_.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            *error = out.errorString();
            return false;
        }
        left -= n;
    }
    return true;
}
