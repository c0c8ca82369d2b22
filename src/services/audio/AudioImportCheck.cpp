#include "services/audio/AudioImportCheck.h"

#include "localization/LocalizationService.h"
#include "services/audio/FFmpegLocator.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtConcurrent>

#include <cmath>

namespace {
double seconds(const QJsonValue& value)
{
    // ffprobe writes numbers as text, and "N/A" where it knows none.
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::fromProbeOutput(const QByteArray& json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    bool audio = false;
    double length = seconds(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")));
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() != QLatin1String("audio"))
            continue;
        audio = true;
        length = std::max(length, seconds(s.value(QStringLiteral("duration"))));
    }
    if (!audio)
        return Rejection {Problem::noAudio, QStringLiteral("no audio stream")};
    if (length <= 0)
        return Rejection {Problem::noLength, QStringLiteral("no duration")};
    return std::nullopt;
}

std::optional<AudioImportCheck::Rejection> AudioImportCheck::check(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return Rejection {Problem::notFound, {}};
    if (info.size() == 0)
        return Rejection {Problem::empty, {}};
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty())
        return Rejection {Problem::noProbe, QStringLiteral("ffprobe not found")};
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // "file:" keeps a name with a colon or a leading dash a plain file.
    p.start(probe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=codec_type,duration:format=duration"), QStringLiteral("-of"),
                       QStringLiteral("json"), QStringLiteral("file:") + info.absoluteFilePath()});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(1000);
        return Rejection {Problem::noAudio, QStringLiteral("ffprobe did not finish")};
    }
    const QString errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return Rejection {Problem::noAudio, errors.isEmpty() ? QStringLiteral("ffprobe failed") : errors};
    return fromProbeOutput(p.readAllStandardOutput());
}

QFuture<std::optional<AudioImportCheck::Rejection>> AudioImportCheck::run(const QString& path)
{
    return QtConcurrent::run([path] { return check(path); });
}

QString AudioImportCheck::reason(Problem problem)
{
    switch (problem) {
    case Problem::notFound: return localized("Die Datei wurde nicht gefunden.");
    case Problem::empty: return localized("Die Datei ist leer.");
    case Problem::noAudio: return localized("Die Datei enthält keine Tonspur.");
    case Problem::noLength: return localized("Die Tonspur hat keine Länge.");
    case Problem::noProbe: return localized("ffprobe fehlt, die Datei kann nicht geprüft werden.");
    }
    return {};
}

QString AudioImportCheck::message(const QString& path, Problem problem)
{
    return localized("„%@“ kann nicht importiert werden.").replace(QStringLiteral("%@"), QFileInfo(path).fileName())
        + QLatin1Char(' ') + reason(problem);
}
