#include "services/audio/FFmpegDuration.h"

#include "services/audio/FFmpegLocator.h"

#include <QFile>
#include <QProcess>
#include <QtConcurrent>
#include <QtEndian>

#include <cmath>

std::optional<double> FFmpegDuration::wavSeconds(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 byteRate = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        const quint32 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const QByteArray id = chunk.left(4);
        if (id == "fmt ") {
            const QByteArray fmt = f.read(qMin<quint32>(size, 64));
            if (fmt.size() < 16)
                return std::nullopt;
            byteRate = qFromLittleEndian<quint32>(fmt.constData() + 8);
            f.seek(f.pos() - fmt.size() + size + (size & 1));
        } else if (id == "data") {
            if (byteRate == 0)
                return std::nullopt;
            const qint64 available = f.size() - f.pos();
            // A recording cut off before its header was patched says 0 (or a
            // stale size); what is on disk is the truth.
            const qint64 bytes = (size == 0 || qint64(size) > available) ? available : qint64(size);
            return double(bytes) / byteRate;
        } else {
            if (!f.seek(f.pos() + size + (size & 1)))
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<double> FFmpegDuration::seconds(const QString& path)
{
    if (path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
        if (auto s = wavSeconds(path))
            return s;
    }
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty() || !QFile::exists(path))
        return std::nullopt;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(probe, { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path });
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return fromProbeOutput(p.readAllStandardOutput());
}

std::optional<double> FFmpegDuration::fromProbeOutput(const QByteArray& output)
{
    bool ok = false;
    const double d = QString::fromUtf8(output).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QFuture<std::optional<double>> FFmpegDuration::load(const QString& path)
{
    return QtConcurrent::run([path] { return seconds(path); });
}
