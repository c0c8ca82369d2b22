#include "services/audio/WaveformGenerator.h"

#include "services/audio/FFmpegLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
// No audio format stores a second of sound in less than a byte (the thinnest
// speech codecs need dozens), so a header claiming more lies.
constexpr double kMaxSecondsPerByte = 1.0;
// Frame numbers stay far below the 64-bit limit at any sample rate.
constexpr double kFrameLimit = 4611686018427387904.0; // 2^62
constexpr qint64 kGridRate = 44100;
constexpr int kPipeBytes = 1 << 20;

// ticks * rate / kGridRate without the product leaving the 64-bit range.
qint64 frameAt(qint64 ticks, qint64 rate)
{
    return ticks / kGridRate * rate + ticks % kGridRate * rate / kGridRate;
}
}

std::optional<WaveformGenerator::StreamInfo> WaveformGenerator::probe(const QString& url, QString* error)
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
    return readProbe(p.readAllStandardOutput(), QFileInfo(url).size());
}

WaveformGenerator::StreamInfo WaveformGenerator::readProbe(const QByteArray& json, qint64 fileSize)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    StreamInfo info;
    bool ok = false;
    info.duration = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(&ok);
    if (!ok || !std::isfinite(info.duration) || info.duration < 0)
        info.duration = 0;
    if (fileSize > 0)
        info.duration = std::min(info.duration, double(fileSize) * kMaxSecondsPerByte);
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

WaveformGenerator::PcmWindows::PcmWindows(const StreamInfo& info, int sampleCount)
    : windows_(std::max(0, sampleCount))
    , channels_(std::max(1, info.channels))
{
    const qint64 rate = std::max(1, info.sampleRate);
    const double duration = info.duration > 0 ? std::min(info.duration, kFrameLimit / double(kGridRate) / double(rate)) : 0.0;
    const qint64 windowFrames = frameAt(std::llround(kWindowSeconds * kGridRate), rate);
    for (int i = 0; i < windows_.size(); ++i) {
        // Window starts on a 1/44100 s grid, as the readers that draw them expect.
        const double t = duration / windows_.size() * i;
        windows_[i].start = frameAt(std::llround(t * kGridRate), rate);
        windows_[i].end = windows_[i].start + windowFrames;
    }
}

void WaveformGenerator::PcmWindows::consume(const QByteArray& bytes)
{
    const qint64 frameBytes = 2LL * channels_;
    const QByteArray data = carry_.isEmpty() ? bytes : carry_ + bytes;
    const qint64 frames = data.size() / frameBytes;
    // A deep copy: the caller may hand a block it reuses.
    carry_ = QByteArray(data.constData() + frames * frameBytes, data.size() - frames * frameBytes);
    const auto* s = reinterpret_cast<const qint16*>(data.constData());
    const qint64 chunkStart = frame_, chunkEnd = frame_ + frames;
    for (int i = first_; i < windows_.size() && windows_[i].start < chunkEnd; ++i) {
        Window& w = windows_[i];
        const qint64 a = std::max(w.start, chunkStart), b = std::min(w.end, chunkEnd);
        for (qint64 f = a; f < b; ++f) {
            const qint16* p = s + (f - chunkStart) * channels_;
            for (int c = 0; c < channels_; ++c) {
                const double x = p[c] / 32767.0;
                w.sumSquares += x * x;
            }
        }
        if (b > a)
            w.samples += (b - a) * channels_;
    }
    frame_ = chunkEnd;
    while (first_ < windows_.size() && windows_[first_].end <= frame_)
        ++first_;
}

QVector<float> WaveformGenerator::PcmWindows::levels() const
{
    QVector<float> values(windows_.size());
    for (int i = 0; i < windows_.size(); ++i) {
        const Window& w = windows_[i];
        values[i] = w.samples == 0 ? kNoAudioValue : float(std::sqrt(w.sumSquares / double(w.samples)));
    }
    return values;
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

    PcmWindows windows(*info, sampleCount);
    // ffmpeg writes its PCM into a pipe of our own, a megabyte deep, that is
    // read in blocks of that size, and fills its output buffer before each
    // write instead of writing every decoded packet (a few KB) on its own:
    // the system calls of the pipe, not the decoding, were most of the wait.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return { std::nullopt, QString::fromLocal8Bit(std::strerror(errno)) };
    ::fcntl(fds[0], F_SETPIPE_SZ, kPipeBytes);
    const int writeEnd = fds[1];
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ffmpeg.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    ffmpeg.start(FFmpegLocator::ffmpegPath(), { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                  QStringLiteral("-i"), url, QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-acodec"),
                                                  QStringLiteral("pcm_s16le"), QStringLiteral("-flush_packets"), QStringLiteral("0"),
                                                  QStringLiteral("-") });
    ::close(writeEnd);
    const int readEnd = fds[0];
    if (!ffmpeg.waitForStarted(30000)) {
        ::close(readEnd);
        return { std::nullopt, ffmpeg.errorString() };
    }

    int reported = 0; // batches reported
    std::vector<char> block(kPipeBytes);
    for (;;) {
        const ssize_t n = ::read(readEnd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the end of ffmpeg's output, or a pipe that broke
        windows.consume(QByteArray::fromRawData(block.data(), qsizetype(n)));
        const int completeBatches = windows.completeWindows() / kBatchSize;
        if (completeBatches > reported) {
            reportBatches(reported, completeBatches);
            reported = completeBatches;
        }
        // Every window has what it needs: the rest of the file does not matter.
        if (windows.isComplete()) {
            ffmpeg.kill();
            break;
        }
    }
    ::close(readEnd);
    ffmpeg.waitForFinished(5000);
    reportBatches(reported, batches);
    return { normalize(windows.levels()), {} };
}

QFuture<WaveformGenerator::Result> WaveformGenerator::generateQuickWaveform(const QString& url, int sampleCount, Progress onProgress)
{
    return QtConcurrent::run([url, sampleCount, onProgress] { return generateBlocking(url, sampleCount, onProgress); });
}
