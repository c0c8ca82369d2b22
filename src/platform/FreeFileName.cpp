#include "platform/FreeFileName.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace FreeFileName {
QString numbered(const QString& fileName, int n)
{
    if (n < 2)
        return fileName;
    // A leading dot is part of the name, not an extension (".hidden").
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    if (dot <= 0)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

std::optional<QString> reserve(const QString& dir, const QString& fileName)
{
    // Bounded: a folder that refuses every name must not spin forever.
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = dir + QLatin1Char('/') + numbered(fileName, n);
        const QFileInfo info(candidate);
        if (info.exists() || info.isSymLink())
            continue;
        QFile f(candidate);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        // Taken between the look and the open: try the next one. Anything
        // else (no folder, no permission) will not get better.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> moveToFree(const QString& from, const QString& to, const Reserved& reserved)
{
    const QFileInfo target(to);
    const QByteArray source = QFile::encodeName(from);
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? to
                                         : target.absolutePath() + QLatin1Char('/') + target.completeBaseName()
                + QStringLiteral(" (%1).").arg(n) + target.suffix();
        if (reserved && reserved(candidate))
            continue;
        const QByteArray name = QFile::encodeName(candidate);
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // A file system without the flag: a hard link fails on a name that stands as well.
        if (::link(source.constData(), name.constData()) == 0) {
            ::unlink(source.constData());
            return candidate;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}
}
