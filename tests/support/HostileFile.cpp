#include "support/HostileFile.h"

#include "support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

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
    if (there.isDir() && !there.isSymLink()) {
        if (!QDir(path).removeRecursively())
            return false;
    } else if (there.exists() || there.isSymLink()) {
        if (!QFile::remove(path))
            return false;
    }
    QDir().mkpath(there.absolutePath());
    bool made = false;
    switch (kind) {
    case Kind::fifo: made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; break;
    case Kind::linkToDevZero: made = QFile::link(QStringLiteral("/dev/zero"), path); break;
    case Kind::sparse4GB: made = OddFiles::makeSparse(path, 4LL << 30); break;
    case Kind::directory: made = QDir().mkdir(path); break;
    }
    if (!made)
        return false;
    // Dated back, as what is left behind is: code that passes over files
    // younger than a minute (a recording still being written) meets it too.
    const timespec past {::time(nullptr) - 600, 0};
    const timespec times[2] {past, past};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
}
