#include "support/HostileFile.h"

#include "support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// What the links lead to: the zero device, through a node of the test's own
// where it may make one (as root). Qt's settings (QtProject.conf, written by
// the file dialog) are saved through QSaveFile, which writes a link's target
// anew; as root that replaced the machine's /dev/zero with a regular file, and
// every later reader of /dev/zero on the machine read a log instead.
QString zeroDevice()
{
    static QTemporaryDir folder;
    static const QString node = [] {
        const QString path = folder.filePath(QStringLiteral("zero"));
        if (folder.isValid() && ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, ::makedev(1, 5)) == 0)
            return path;
        return QStringLiteral("/dev/zero");
    }();
    return node;
}
}

namespace HostileFile {

QString name(Kind kind)
{
    switch (kind) {
    case Kind::fifo: return QStringLiteral("a FIFO");
    case Kind::linkToDevZero: return QStringLiteral("a link to /dev/zero");
    case Kind::sparse4GB: return QStringLiteral("a sparse 4 GB file");
    case Kind::directory: return QStringLiteral("a folder");
    }
    return QString();
}

bool put(const QString& path, Kind kind)
{
    const QFileInfo there(path);
    // A link is removed as a link, never followed into what it points at.
    if (there.isDir() && !there.isSymLink() && !QDir(path).removeRecursively())
        return false;
    QDir().mkpath(there.absolutePath());
    // Dated back, as what is left behind is: code that passes over files
    // younger than a minute (a recording still being written) meets it too.
    const auto datedBack = [](const QString& made) {
        const timespec past {::time(nullptr) - 600, 0};
        const timespec times[2] {past, past};
        return ::utimensat(AT_FDCWD, QFile::encodeName(made).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (kind == Kind::directory) {
        if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path))
            return false;
        return QDir().mkdir(path) && datedBack(path);
    }
    // Made beside it and renamed over it: the name is never missing, nor
    // taken by a file of the program's own between a removal and the new
    // entry, while a program that runs saves there (its settings right
    // after the window shows).
    const QString beside = path + QStringLiteral(".hostile");
    QFile::remove(beside);
    bool made = false;
    switch (kind) {
    case Kind::fifo: made = ::mkfifo(QFile::encodeName(beside).constData(), 0600) == 0; break;
    case Kind::linkToDevZero: made = QFile::link(zeroDevice(), beside); break;
    case Kind::sparse4GB: made = OddFiles::makeSparse(beside, 4LL << 30); break;
    case Kind::directory: break;
    }
    if (made && datedBack(beside) && ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(beside);
    return false;
}
}
