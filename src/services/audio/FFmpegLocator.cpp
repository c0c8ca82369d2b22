#include "services/audio/FFmpegLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    return list;
}

QString FFmpegLocator::ffmpegPath()
{
    for (const QString& c : candidates()) {
        if (QFileInfo::exists(c))
            return c;
    }
    return notFound;
}

QString FFmpegLocator::ffprobePath()
{
    const QString ffmpeg = ffmpegPath();
    if (ffmpeg != notFound) {
        const QString beside = QFileInfo(ffmpeg).absolutePath() + QStringLiteral("/ffprobe");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    for (const QString& p : { QStringLiteral("/usr/bin/ffprobe"), QStringLiteral("/usr/local/bin/ffprobe") }) {
        if (QFileInfo(p).isExecutable())
            return p;
    }
    return {};
}
