#include "services/audio/WaveformGenerator.h"

#include "services/audio/FFmpegLocator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {
struct StreamInfo {
    double duration = 0;
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
};

std::optional<StreamInfo> probe(const QString& url, QString* error)
{
    const QString ffprobe = FFmpegLocator::ffprobePath();
    if (ffprobe.isEmpty()) {
        *error = QStringLiteral("ffprobe not found");
        return std::nullopt;
    }
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(ffprobe, { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                         QStringLiteral("format=duration:stream=codec_type,sample_rate,channels"), QStringLiteral("-of"),
                         QStringLiteral("json"), url });
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (error->isEmpty())
            *error = p.errorString();
        return std::nullopt;
    }
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    StreamInfo info;
    bool ok = false;
    info.duration = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (!ok || !std::isfinite(info.duration))
        info.duration = 0;
    for (const auto& s : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject o = s.toObject();
        if (o.value(QStringLiteral("codec_type")).toString() != QLatin1String("audio"))
            continue;
        info.hasAudio = true;
        info.sampleRate = o.value(QStringLiteral("sample_rate")).toString().toInt();
        info.channels = o.value(QStringLiteral("channels")).toInt();
        break;
    }
    return info;
}

struct Window {
    qint64 start = 0; // frame
    qint64 end = 0;   // frame, exclusive
    double sumSquares = 0;
    qint64 samples = 0;
};
}

QVector<float> WaveformGenerator::normalize(QVector<float> values)
{
    if (values.isEmpty())
        return values;
    const float largest = *std::max_element(values.begin(), values.end());
    if (largest > 0) {
        for (float& v : values)
            v = std::min(1.0f, v / largest);
    } else {
        std::fill(values.begin(), values.end(), kNoAudioValue);
    }
    return values;
}

WaveformGenerator::Result WaveformGenerator::generateBlocking(const QString& url, int sampleCount, const Progress& onProgress)
{
    QString error;
    const auto info = probe(url, &error);
    if (!info)
        return { std::nullopt, error.isEmpty() ? QStringLiteral("unreadable media file") : error };
    if (sampleCount < 1)
        return { QVector<float>(), {} };

    auto reportBatches = [&](int from, int to) {
        // Batches whose last window is complete, in order.
        for (int b = from; b < to; ++b) {
            if (onProgress)
                onProgress(double(std::min((b + 1) * kBatchSize, sampleCount)) / sampleCount);
        }
    };
    const int batches = (sampleCount + kBatchSize - 1) / kBatchSize;
    if (!info->hasAudio || info->sampleRate <= 0 || info->channels <= 0) {
        reportBatches(0, batches);
        return { normalize(QVector<float>(sampleCount, kNoAudioValue)), {} };
    }

    const int rate = info->sampleRate;
    const int channels = info->channels;
    QVector<Window> windows(sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        // Window starts on a 1/44100 s grid, as the readers that draw them expect.
        const double t = std::max(0.0, info->duration / sampleCount * i);
        const qint64 ticks = std::llround(t * 44100.0);
        windows[i].start = ticks * rate / 44100;
        windows[i].end = windows[i].start + std::llround(kWindowSeconds * 44100.0) * rate / 44100;
    }

    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.start(FFmpegLocator::ffmpegPath(), { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                  QStringLiteral("-i"), url, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-acodec"),
                                                  QStringLiteral("pcm_s16le"), QStringLiteral("-") });
    if (!ffmpeg.waitForStarted(30000))
        return { std::nullopt, ffmpeg.errorString() };

    const qint64 frameBytes = 2LL * channels;
    qint64 frame = 0;        // frames consumed so far
    int first = 0;           // first window not yet complete
    int reported = 0;        // batches reported
    QByteArray carry;
    auto consume = [&](const QByteArray& bytes) {
        const QByteArray data = carry.isEmpty() ? bytes : carry + bytes;
        const qint64 frames = data.size() / frameBytes;
        carry = data.mid(frames * frameBytes);
        const auto* s = reinterpret_cast<const qint16*>(data.constData());
        const qint64 chunkStart = frame, chunkEnd = frame + frames;
        for (int i = first; i < sampleCount && windows[i].start < chunkEnd; ++i) {
            Window& w = windows[i];
            const qint64 a = std::max(w.start, chunkStart), b = std::min(w.end, chunkEnd);
            for (qint64 f = a; f < b; ++f) {
                const qint16* p = s + (f - chunkStart) * channels;
                for (int c = 0; c < channels; ++c) {
                    const double x = p[c] / 32767.0;
                    w.sumSquares += x * x;
                }
            }
            if (b > a)
                w.samples += (b - a) * channels;
        }
        frame = chunkEnd;
        while (first < sampleCount && windows[first].end <= frame)
            ++first;
        const int completeBatches = first / kBatchSize;
        if (completeBatches > reported) {
            reportBatches(reported, completeBatches);
            reported = completeBatches;
        }
    };
    while (ffmpeg.state() != QProcess::NotRunning || ffmpeg.bytesAvailable() > 0) {
        if (ffmpeg.bytesAvailable() == 0 && !ffmpeg.waitForReadyRead(30000) && ffmpeg.state() == QProcess::NotRunning
            && ffmpeg.bytesAvailable() == 0)
            break;
        const QByteArray bytes = ffmpeg.readAllStandardOutput();
        if (!bytes.isEmpty())
            consume(bytes);
        // Every window has what it needs: the rest of the file does not matter.
        if (first >= sampleCount) {
            ffmpeg.kill();
            break;
        }
    }
    ffmpeg.waitForFinished(5000);
    reportBatches(reported, batches);

    QVector<float> values(sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        const Window& w = windows[i];
        values[i] = w.samples == 0 ? kNoAudioValue : float(std::sqrt(w.sumSquares / double(w.samples)));
    }
    return { normalize(values), {} };
}

QFuture<WaveformGenerator::Result> WaveformGenerator::generateQuickWaveform(const QString& url, int sampleCount, Progress onProgress)
{
    return QtConcurrent::run([url, sampleCount, onProgress] { return generateBlocking(url, sampleCount, onProgress); });
}
