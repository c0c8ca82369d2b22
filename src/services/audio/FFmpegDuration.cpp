#include "services/audio/FFmpegDuration.h"

#include "platform/ChildProcesses.h"
#include "platform/OutsideFile.h"
#include "platform/WorkPool.h"

#include "services/audio/FFmpegLocator.h"
#include "services/audio/WavLayout.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <cmath>
#include <limits>

namespace {
// ffprobe's words when the length it prints is no more than a guess.
constexpr const char* kGuessWarnings[] = { "Estimating duration from bitrate", "do not match" };

// A decode of a long file takes seconds; the ffmpeg of a damaged one may hang.
constexpr int kDecodeLimitMs = 15 * 60 * 1000;

// Measured lengths, each valid while its file keeps its size and modification time.
struct Remembered {
    qint64 size = 0;
    QDateTime modified;
    FFmpegDuration::Measured measured;
};
QMutex rememberedLock;
QHash<QString, Remembered> rememberedLengths;

std::optional<FFmpegDuration::Measured> rememberedLength(const QFileInfo& file)
{
    QMutexLocker guard(&rememberedLock);
    const auto it = rememberedLengths.constFind(file.absoluteFilePath());
    if (it == rememberedLengths.constEnd() || it->size != file.size() || it->modified != file.lastModified())
        return std::nullopt;
    return it->measured;
}

void remember(const QFileInfo& file, const FFmpegDuration::Measured& measured)
{
    QMutexLocker guard(&rememberedLock);
    rememberedLengths.insert(file.absoluteFilePath(), { file.size(), file.lastModified(), measured });
}

// What the WAVE headers say of a file, read through the door for outside
// files (a pending recording may have been replaced by a FIFO, which would
// hold the read, and the quit that waits for it, for good). Only the headers
// are read, so any size will do.
struct WaveRead {
    bool isWave = false;
    std::optional<WavLayout> layout;
};

WaveRead readWave(const QString& path)
{
    OutsideFile door(path, std::numeric_limits<qint64>::max());
    if (!door.isOpen())
        return {};
    if (!WavLayout::isWave(door.file().read(12)))
        return {};
    return { true, WavLayout::read(door.file(), door.size()) };
}

double positiveSeconds(const QJsonValue& value)
{
    // ffprobe writes numbers as text, and "N/A" where it knows none.
    bool ok = false;
    const double d = value.toString().toDouble(&ok);
    return ok && std::isfinite(d) && d > 0 ? d : 0;
}

// What ffprobe reads from the container: the length it states exactly, and
// the one it claims (also where ffprobe itself doubts it: an MP3 whose
// frame count promises more than its size holds still says so to anyone who
// trusts it).
struct Probed {
    std::optional<double> exact;
    std::optional<double> claimed;
    // Opus states its pre-skip in its length: the samples the decoder
    // drops before the first one heard.
    bool opus = false;
};

Probed probedSeconds(const QString& path)
{
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty())
        return {};
    // "file:" keeps a name with a colon or a leading dash a plain file.
    const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
        { QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=duration,codec_name:format=duration"), QStringLiteral("-of"),
            QStringLiteral("json"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath() },
        60000);
    if (!p.ok())
        return {};
    const QJsonArray streams = QJsonDocument::fromJson(p.standardOutput).object().value(QStringLiteral("streams")).toArray();
    const bool opus = !streams.isEmpty() && streams.first().toObject().value(QStringLiteral("codec_name")).toString() == QLatin1String("opus");
    return { FFmpegDuration::fromProbeOutput(p.standardOutput, p.standardError), FFmpegDuration::fromProbeOutput(p.standardOutput), opus };
}
}

std::optional<double> FFmpegDuration::wavSeconds(const QString& path)
{
    const WaveRead wave = readWave(path);
    return wave.layout ? std::optional<double>(wave.layout->seconds()) : std::nullopt;
}

bool FFmpegDuration::Measured::overstated() const { return stated && *stated > seconds + kPacketSlackSeconds; }

std::optional<double> FFmpegDuration::seconds(const QString& path)
{
    const auto m = measure(path);
    return m ? std::optional<double>(m->seconds) : std::nullopt;
}

std::optional<FFmpegDuration::Measured> FFmpegDuration::measure(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return std::nullopt;
    // A WAVE file is known by its first bytes, whatever its name: its headers
    // are the whole answer. One they cannot describe is not handed to ffmpeg,
    // whose reader would step through the same run of zeros for minutes.
    const WaveRead wave = readWave(path);
    if (wave.isWave) {
        if (!wave.layout)
            return std::nullopt;
        return Measured { wave.layout->seconds(), wave.layout->statedSeconds() };
    }
    if (const auto known = rememberedLength(file))
        return known;
    // Even a length stated exactly is the one the file had when it was
    // written: an M4A with its index in front or a FLAC cut off later still
    // states it whole. What counts is what the packets reach, read without
    // decoding them; decoding is only the fallback.
    const Probed stated = probedSeconds(path);
    std::optional<double> reached = packetSeconds(path);
    if (!reached)
        reached = decodedSeconds(path);
    if (!reached)
        return stated.exact ? std::optional<Measured>(Measured { *stated.exact, stated.claimed }) : std::nullopt;
    // The packets of Opus end where its sound does; the stated length
    // reaches past it by the pre-skip, which no one hears or is billed for.
    const bool preSkipped = stated.opus && stated.exact && *reached < *stated.exact;
    const Measured measured { preSkipped ? *reached : countedLength(stated.exact, *reached), stated.claimed };
    // A read that a stop cut short knows no length; it is not remembered.
    if (!WorkStop::current().raised())
        remember(file, measured);
    return measured;
}

void FFmpegDuration::renamed(const QString& from, const QString& to)
{
    QMutexLocker guard(&rememberedLock);
    const auto it = rememberedLengths.constFind(QFileInfo(from).absoluteFilePath());
    if (it == rememberedLengths.constEnd())
        return;
    const Remembered known = *it;
    rememberedLengths.erase(it);
    const QFileInfo file(to);
    // Still the file measured: a rename keeps its size and time.
    if (file.size() == known.size && file.lastModified() == known.modified)
        rememberedLengths.insert(file.absoluteFilePath(), known);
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
