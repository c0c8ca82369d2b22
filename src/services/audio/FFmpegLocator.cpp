/*
 * Builds an ordered list of places where ffmpeg may stand and takes the first that exists. ffprobe
 * is looked for beside that one before its own usual places, so that both tools come from one
 * install where possible. PATH comes last and adds just the folders not listed yet.
 */
#include "services/audio/FFmpegLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// The program in every folder of PATH, in order, after the fixed places. Relative
// entries (".", "") would make the result depend on the current folder: skipped.
QStringList onSearchPath(const QString& program, const QStringList& already)
{
    QStringList found;
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (!QDir::isAbsolutePath(dir))
            continue;
        // Cleaned so that duplicates compare equal: the entry "/usr/bin/" gives /usr/bin//ffmpeg,
        // then /usr/bin/ffmpeg, which the fixed places already hold.
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + program);
        if (!already.contains(path) && !found.contains(path))
            found << path;
    }
    return found;
}
}

QStringList FFmpegLocator::candidates()
{
    QStringList list;
    const QString overridePath = qEnvironmentVariable("HALVORA_FFMPEG");
    if (!overridePath.isEmpty())
        list << overridePath;
    const QString appDir = QCoreApplication::applicationDirPath();
    if (!appDir.isEmpty()) {
        list << appDir + QStringLiteral("/ffmpeg");
        list << QDir::cleanPath(appDir + QStringLiteral("/../libexec/halvora/ffmpeg"));
    }
    list << QStringLiteral("/usr/bin/ffmpeg") << QStringLiteral("/usr/local/bin/ffmpeg");
    list << onSearchPath(QStringLiteral("ffmpeg"), list);
    return list;
}

QString FFmpegLocator::ffmpegPath()
{
    for (const QString& c : candidates()) {
        // An override that names no existing file is passed over like any other candidate.
        if (QFileInfo::exists(c))
            return c;
    }
    return notFound;
}

QString FFmpegLocator::ffprobePath()
{
    const QString ffmpeg = ffmpegPath();
    if (ffmpeg != notFound) {
        // absolutePath() does not follow links: for a linked /usr/bin/ffmpeg, the place tried is
        // /usr/bin/ffprobe.
        const QString beside = QFileInfo(ffmpeg).absolutePath() + QStringLiteral("/ffprobe");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    QStringList usual { QStringLiteral("/usr/bin/ffprobe"), QStringLiteral("/usr/local/bin/ffprobe") };
    usual << onSearchPath(QStringLiteral("ffprobe"), usual);
    for (const QString& p : usual) {
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return {};
}
