#include "services/audio/SingleStreamPlan.h"

#include "platform/ChildProcesses.h"
#include "services/audio/FFmpegDuration.h"
#include "services/audio/FFmpegLocator.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {
// Little-endian PCM stands in a WAVE file as it is; the big-endian kinds of
// AIFF or QuickTime are turned around, which decodes nothing.
std::optional<QString> pcmForWave(const QString& codec)
{
    static const QStringList asTheyAre {QStringLiteral("pcm_u8"), QStringLiteral("pcm_s16le"), QStringLiteral("pcm_s24le"),
        QStringLiteral("pcm_s32le"), QStringLiteral("pcm_f32le"), QStringLiteral("pcm_f64le")};
    if (asTheyAre.contains(codec))
        return codec;
    if (codec.startsWith(QLatin1String("pcm_")) && codec.endsWith(QLatin1String("be"))) {
        const QString turned = codec.left(codec.size() - 2) + QStringLiteral("le");
        if (asTheyAre.contains(turned))
            return turned;
    }
    return std::nullopt;
}

const QStringList& encodedAnew()
{
    static const QStringList args {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k")};
    return args;
}
}

std::optional<QString> SingleStreamPlan::containerFor(const QString& codec)
{
    if (codec == QLatin1String("aac"))
        return QStringLiteral("m4a");
    if (codec == QLatin1String("mp3"))
        return QStringLiteral("mp3");
    // Opus in an Ogg file under ".ogg": every road takes that name as it is.
    if (codec == QLatin1String("opus") || codec == QLatin1String("vorbis"))
        return QStringLiteral("ogg");
    if (codec == QLatin1String("flac"))
        return QStringLiteral("flac");
    if (pcmForWave(codec))
        return QStringLiteral("wav");
    return std::nullopt;
}

SingleStreamPlan::Plan SingleStreamPlan::plan(const QList<StreamLayout::Sound>& sounds, std::optional<double> fileSeconds)
{
    Plan plan;
    // Each track keeps its place in the file's time: amix lays its inputs
    // side by side from their first sample on, whatever time they start
    // at, and would move a track that joins late to the beginning.
    double earliest = 0;
    bool anyStart = false;
    for (const StreamLayout::Sound& sound : sounds)
        if (sound.start) {
            earliest = anyStart ? std::min(earliest, *sound.start) : *sound.start;
            anyStart = true;
        }
    const auto lateBy = [&](const StreamLayout::Sound& sound) { return sound.start ? std::max(0.0, *sound.start - earliest) : 0.0; };
    for (const StreamLayout::Sound& sound : sounds)
        if (sound.stated)
            plan.statedSeconds = std::max(plan.statedSeconds.value_or(0), lateBy(sound) + *sound.stated);
    if (!plan.statedSeconds && fileSeconds && *fileSeconds > 0)
        plan.statedSeconds = fileSeconds;
    if (sounds.size() > 1) {
        // Summed, not scaled down: amix's default divides each input by
        // their count, a voice on one track then sounds half as loud. The
        // mix lasts as long as the longest track; tracks of other rates or
        // channels are converted by the filter graph itself.
        // A mono track (a microphone) beside stereo ones is put on both
        // sides at its own level; the filter graph's own upmix would lower
        // it by 3 dB.
        const bool stereo = std::any_of(sounds.begin(), sounds.end(), [](const StreamLayout::Sound& s) { return s.channels >= 2; });
        QString graph;
        QString inputs;
        for (qsizetype i = 0; i < sounds.size(); ++i) {
            QStringList filters;
            if (stereo && sounds[i].channels == 1)
                filters << QStringLiteral("pan=stereo|c0=c0|c1=c0");
            const qint64 delayMs = qRound64(lateBy(sounds[i]) * 1000);
            if (delayMs > 0)
                filters << QStringLiteral("adelay=%1:all=1").arg(delayMs);
            if (filters.isEmpty()) {
                inputs += QStringLiteral("[%1:a:%1]").arg(i);
            } else {
                graph += QStringLiteral("[%1:a:%1]").arg(i) + filters.join(QLatin1Char(',')) + QStringLiteral("[in%1];").arg(i);
                inputs += QStringLiteral("[in%1]").arg(i);
            }
        }
        plan.inputs = int(sounds.size());
        graph += inputs + QStringLiteral("amix=inputs=%1:duration=longest:normalize=0[sound]").arg(sounds.size());
        plan.arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[sound]") << encodedAnew();
        plan.extension = QStringLiteral("m4a");
        return plan;
    }
    plan.arguments << QStringLiteral("-map") << QStringLiteral("0:a:0");
    const QString codec = sounds.isEmpty() ? QString() : sounds.first().codec;
    if (const std::optional<QString> container = containerFor(codec)) {
        const std::optional<QString> pcm = pcmForWave(codec);
        plan.arguments << QStringLiteral("-c:a") << (pcm && *pcm != codec ? *pcm : QStringLiteral("copy"));
        plan.extension = *container;
        return plan;
    }
    plan.arguments << encodedAnew();
    plan.extension = QStringLiteral("m4a");
    return plan;
}

QList<StreamLayout::Sound> SingleStreamPlan::placed(const QString& path, QList<StreamLayout::Sound> sounds)
{
    const QString probe = FFmpegLocator::ffprobePath();
    if (sounds.size() < 2 || probe.isEmpty())
        return sounds;
    for (qsizetype i = 0; i < sounds.size(); ++i) {
        // The first packet of this stream alone: ffprobe counts the packets
        // of the streams selected.
        const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:%1").arg(i),
                QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"), QStringLiteral("-read_intervals"),
                QStringLiteral("%+#1"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                QStringLiteral("file:") + QFileInfo(path).absoluteFilePath()},
            60000);
        if (!p.ok())
            continue;
        bool ok = false;
        const double first = QString::fromUtf8(p.standardOutput).split(QLatin1Char('\n')).value(0).trimmed().toDouble(&ok);
        // An encoder's priming packets stand before the stated start, which
        // holds then.
        if (ok && std::isfinite(first) && first > sounds[i].start.value_or(0))
            sounds[i].start = first;
    }
    return sounds;
}

SingleStreamPlan::Plan SingleStreamPlan::forFile(const QString& path)
{
    const QString probe = FFmpegLocator::ffprobePath();
    if (probe.isEmpty())
        return plan({});
    // "file:" keeps a name with a colon or a leading dash a plain file.
    const ChildProcesses::Run p = ChildProcesses::shared().run(probe,
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QString::fromLatin1(StreamLayout::soundEntries),
            QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + QFileInfo(path).absoluteFilePath()},
        60000);
    if (!p.ok())
        return plan({});
    return plan(placed(path, StreamLayout::sounds(p.standardOutput)), StreamLayout::fileSeconds(p.standardOutput));
}

double SingleStreamPlan::pricedSeconds(const Plan& plan, double copySeconds)
{
    if (plan.statedSeconds && *plan.statedSeconds < copySeconds
        && copySeconds - *plan.statedSeconds < FFmpegDuration::kPacketSlackSeconds)
        return *plan.statedSeconds;
    return copySeconds;
}
