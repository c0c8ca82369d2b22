#include "services/audio/FFmpegDuration.h"

#include "platform/ChildProcesses.h"
#include "platform/OutsideFile.h"
#include "platform/WorkPool.h"

#include "services/audio/FFmpegLocator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QtEndian>

#include <cmath>
#include <limits>

namespace {
// ffprobe's words when the length it prints is no more than a guess.
constexpr const char* kGuessWarnings[] = { "Estimating duration from bitrate", "do not match" };

// A decode of a long file takes seconds; the ffmpeg of a damaged one may hang.
constexpr int kDecodeLimitMs = 15 * 60 * 1000;

// Decoded lengths, each valid while its file keeps its size and modification time.
struct Decoded {
    qint64 size = 0;
    QDateTime modified;
    double seconds = 0;
};
QMutex decodedLock;
QHash<QString, Decoded> decodedLengths;

std::optional<double> rememberedLength(const QFileInfo& file)
{
    QMutexLocker guard(&decodedLock);
    const auto it = decodedLengths.constFind(file.absoluteFilePath());
    if (it == decodedLengths.constEnd() || it->size != file.size() || it->modified != file.lastModified())
        return std::nullopt;
    return it->seconds;
}

void remember(const QFileInfo& file, double seconds)
{
    QMutexLocker guard(&decodedLock);
    decodedLengths.insert(file.absoluteFilePath(), { file.size(), file.lastModified(), seconds });
}

double positiveSeconds(const QJsonValue& value)
{
    // ffprobe writes numbers as text, and "N/A" where it knows none.
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    return ok && std::isfinite(d) && d > 0 ? d : 0;
}

std::optional<double> probedSeconds(const QString& path)
{
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty())
        return std::nullopt;
    // "file:" keeps a name with a colon or a leading dash a plain file.
    const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
        { QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=duration:format=duration"), QStringLiteral("-of"),
            QStringLiteral("json"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath() },
        60000);
    if (!p.ok())
        return std::nullopt;
    return FFmpegDuration::fromProbeOutput(p.standardOutput, p.standardError);
}
}

std::optional<double> FFmpegDuration::wavSeconds(const QString& path)
{
    // A pending recording may have been replaced by anything (a FIFO would
    // hold the read, and the quit that waits for it, for good). Only the
    // headers are read, so any size will do.
    OutsideFile door(path, std::numeric_limits<qint64>::max());
    if (!door.isOpen())
        return std::nullopt;
    QFile& f = door.file();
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
    const QFileInfo file(path);
    if (!file.isFile())
        return std::nullopt;
    if (const auto known = rememberedLength(file))
        return known;
    // Even a length stated exactly is the one the file had when it was
    // written: an M4A with its index in front or a FLAC cut off later still
    // states it whole. What counts is what the packets reach, read without
    // decoding them; decoding is only the fallback.
    const std::optional<double> stated = probedSeconds(path);
    std::optional<double> reached = packetSeconds(path);
    if (!reached)
        reached = decodedSeconds(path);
    if (!reached)
        return stated;
    const double length = countedLength(stated, *reached);
    // A read that a stop cut short knows no length; it is not remembered.
    if (!WorkStop::current().raised())
        remember(file, length);
    return length;
}

double FFmpegDuration::countedLength(std::optional<double> stated, double reached)
{
    // The packets' reach may fall short of the true end by up to one packet
    // (a second for some lossless blocks) or pass it by an encoder's padding;
    // within that the exact stated length is the better figure.
    if (stated && std::abs(*stated - reached) <= kPacketSlackSeconds)
        return *stated;
    return reached;
}

std::optional<double> FFmpegDuration::fromProbeOutput(const QByteArray& json, const QByteArray& warnings)
{
    for (const char* guess : kGuessWarnings) {
        if (warnings.contains(guess))
            return std::nullopt;
    }
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    // The audio stream's own length first: a video beside it may run longer.
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray()) {
        if (const double d = positiveSeconds(stream.toObject().value(QStringLiteral("duration"))))
            return d;
    }
    if (const double d = positiveSeconds(root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration"))))
        return d;
    return std::nullopt;
}

namespace {
// What ffmpeg writes to its standard output for the first audio stream
// handed to the given output; nothing when it cannot read the file.
std::optional<QByteArray> firstAudioTo(const QString& path, const QStringList& output)
{
    const QString ffmpeg = FFmpegLocator::ffmpegPath();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    const ChildProcesses::Run p = ChildProcesses::shared().run(ffmpeg,
        QStringList { QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
            QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
            QStringLiteral("file:") + QFileInfo(path).absoluteFilePath(), QStringLiteral("-map"), QStringLiteral("0:a:0") }
            + output,
        kDecodeLimitMs);
    if (!p.ok())
        return std::nullopt;
    return p.standardOutput;
}
}

std::optional<double> FFmpegDuration::decodedSeconds(const QString& path)
{
    const auto output = firstAudioTo(path, { QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-progress"),
                                               QStringLiteral("pipe:1"), QStringLiteral("-") });
    return output ? fromProgressOutput(*output) : std::nullopt;
}

std::optional<double> FFmpegDuration::packetSeconds(const QString& path)
{
    // Copied, not decoded; the packet list names each packet's time and
    // duration, so the end of the last one is known for every codec.
    const auto output = firstAudioTo(path, { QStringLiteral("-c:a"), QStringLiteral("copy"), QStringLiteral("-f"),
                                               QStringLiteral("framecrc"), QStringLiteral("-") });
    return output ? fromPacketList(*output) : std::nullopt;
}

std::optional<double> FFmpegDuration::fromPacketList(const QByteArray& output)
{
    // "#tb 0: 1/44100" names the time base; each packet after it is a line
    // "stream, dts, pts, duration, size, crc", in the order they are read.
    static const QByteArray tbKey = QByteArrayLiteral("#tb 0: ");
    const qsizetype tbAt = output.indexOf(tbKey);
    if (tbAt < 0)
        return std::nullopt;
    const qsizetype tbEnd = output.indexOf('\n', tbAt);
    const QList<QByteArray> base = output.mid(tbAt + tbKey.size(), tbEnd < 0 ? -1 : tbEnd - tbAt - tbKey.size()).trimmed().split('/');
    bool numOk = false, denOk = false;
    const qint64 num = base.size() == 2 ? base[0].toLongLong(&numOk) : 0;
    const qint64 den = base.size() == 2 ? base[1].toLongLong(&denOk) : 0;
    if (!numOk || !denOk || num <= 0 || den <= 0)
        return std::nullopt;
    qsizetype lineEnd = output.size();
    while (lineEnd > 0) {
        const qsizetype lineStart = output.lastIndexOf('\n', lineEnd - 1) + 1;
        const QByteArray line = output.mid(lineStart, lineEnd - lineStart).trimmed();
        lineEnd = lineStart - 1;
        if (line.startsWith('#'))
            break;
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 4)
            continue;
        bool dtsOk = false, ptsOk = false, durationOk = false;
        const qint64 dts = fields[1].trimmed().toLongLong(&dtsOk);
        qint64 pts = fields[2].trimmed().toLongLong(&ptsOk);
        const qint64 duration = fields[3].trimmed().toLongLong(&durationOk);
        // A packet without a time of its own is placed by its decoding time.
        if (!ptsOk || pts == std::numeric_limits<qint64>::min())
            pts = dts;
        if (!(ptsOk || dtsOk) || !durationOk || pts == std::numeric_limits<qint64>::min())
            return std::nullopt;
        const double end = (double(pts) + double(std::max<qint64>(duration, 0))) * double(num) / double(den);
        return std::isfinite(end) ? std::max(end, 0.0) : std::optional<double>();
    }
    // The header alone: not one packet came out.
    return 0.0;
}

std::optional<double> FFmpegDuration::fromProgressOutput(const QByteArray& output)
{
    static const QByteArray key = QByteArrayLiteral("out_time_us=");
    const qsizetype at = output.lastIndexOf(key);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + key.size();
    qsizetype end = from;
    while (end < output.size() && output[end] != '\n' && output[end] != '\r')
        ++end;
    bool ok = false;
    const qint64 us = output.mid(from, end - from).trimmed().toLongLong(&ok);
    // "N/A" when not one frame came out.
    if (!ok)
        return 0.0;
    return std::max<qint64>(us, 0) / 1e6;
}

QFuture<std::optional<double>> FFmpegDuration::load(const QString& path)
{
    return WorkPool::shared().run([path] { return seconds(path); });
}
