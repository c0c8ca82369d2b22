#include "services/audio/WaveformGenerator.h"

#include "platform/ChildProcesses.h"
#include "platform/OutsideFile.h"
#include "platform/WorkPool.h"
#include "services/audio/FFmpegLocator.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>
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
    const ChildProcesses::Run p = ChildProcesses::shared().run(ffprobe,
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration:stream=codec_type,codec_name,sample_rate,channels"), QStringLiteral("-of"),
            QStringLiteral("json"), url },
        60000);
    if (!p.ok()) {
        *error = QString::fromUtf8(p.standardError).trimmed();
        if (error->isEmpty())
            *error = p.stopped ? QStringLiteral("stopped") : QStringLiteral("ffprobe failed");
        return std::nullopt;
    }
    return readProbe(p.standardOutput, QFileInfo(url).size());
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
        info.codec = o.value(QStringLiteral("codec_name")).toString();
        break;
    }
    return info;
}

WaveformGenerator::PcmWindows::PcmWindows(const StreamInfo& info, int sampleCount)
    : windows_(std::max(0, sampleCount))
    , channels_(std::max(1, info.channels))
    , end_(windows_.size())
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

void WaveformGenerator::PcmWindows::restrict(int from, int to, qint64 frame)
{
    from_ = first_ = std::clamp(from, 0, int(windows_.size()));
    end_ = std::clamp(to, from_, int(windows_.size()));
    frame_ = frame;
    carry_.clear();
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
    for (int i = first_; i < end_ && windows_[i].start < chunkEnd; ++i) {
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
    while (first_ < end_ && windows_[first_].end <= frame_)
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

namespace {
// One decoder: ffmpeg from a point of the file on, its PCM read through a pipe
// of our own, summed into the windows it serves.
struct Decoder {
    explicit Decoder(WaveformGenerator::PcmWindows w)
        : windows(std::move(w))
    {
    }
    WaveformGenerator::PcmWindows windows;
    qint64 startFrame = 0;
    qint64 bytesRead = 0;
    // Where this decoder's output meets its neighbours': the frames
    // [joint, joint + kJoinFrames) that the one before decoded after its own
    // windows and this one decoded first (headAt), or the other way round.
    qint64 headAt = -1;
    QByteArray head;
    qint64 tailAt = -1;
    QByteArray tail;
    std::unique_ptr<QProcess> process;
    int readEnd = -1;

    bool hasAllItNeeds(qint64 frameBytes) const
    {
        return windows.isComplete() && (tailAt < 0 || bytesRead >= (tailAt - startFrame + kJoinFrames) * frameBytes);
    }
    static constexpr qint64 kJoinFrames = 4410;
};

// Keeps what of [from, from + kJoinFrames) a block at `frame` holds.
void keepJoint(QByteArray& kept, qint64 from, qint64 blockFrameByte, const char* data, qint64 size, qint64 frameBytes)
{
    if (from < 0)
        return;
    const qint64 a = std::max(from * frameBytes, blockFrameByte);
    const qint64 b = std::min((from + Decoder::kJoinFrames) * frameBytes, blockFrameByte + size);
    if (b > a)
        kept.append(data + (a - blockFrameByte), qsizetype(b - a));
}

// Starts ffmpeg writing the first audio stream as raw PCM from `seconds` on.
bool startDecoder(Decoder& d, const QString& url, qint64 seconds, QString* error)
{
    // ffmpeg writes its PCM into a pipe of our own, a megabyte deep, that is
    // read in blocks of that size, and fills its output buffer before each
    // write instead of writing every decoded packet (a few KB) on its own:
    // the system calls of the pipe, not the decoding, were most of the wait.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fcntl(fds[0], F_SETPIPE_SZ, kPipeBytes);
    const int writeEnd = fds[1];
    d.process = std::make_unique<QProcess>();
    QProcess& ffmpeg = *d.process;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    ChildProcesses::shared().adopt(ffmpeg, [writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    QStringList args { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error") };
    if (seconds > 0)
        args << QStringLiteral("-ss") << QString::number(seconds);
    args << QStringLiteral("-i") << url << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-f")
         << QStringLiteral("s16le") << QStringLiteral("-acodec") << QStringLiteral("pcm_s16le") << QStringLiteral("-flush_packets")
         << QStringLiteral("0") << QStringLiteral("-");
    ffmpeg.start(FFmpegLocator::ffmpegPath(), args);
    ::close(writeEnd);
    d.readEnd = fds[0];
    if (!ffmpeg.waitForStarted(30000)) {
        *error = ffmpeg.errorString();
        return false;
    }
    return true;
}

void finish(Decoder& d)
{
    if (d.readEnd >= 0) {
        // Whatever ffmpeg still writes goes nowhere: it ends on the broken pipe.
        ::close(d.readEnd);
        d.readEnd = -1;
    }
    if (d.process && d.process->state() != QProcess::NotRunning)
        d.process->kill();
}

// Where a decoder that starts in the middle begins: whole seconds, at least
// one before its first window. A decoder's first frames differ from what a
// pass from the start yields there (it lacks the frames before them); they
// all lie in that second, before any window it sums.
constexpr qint64 kLeadSeconds = 1;
constexpr int kMaxDecoders = 4;
constexpr double kMinSecondsPerDecoder = 120;

// Runs the decoders side by side until each has what it needs or its output
// ended; false (and the error) when one could not start.
bool run(std::vector<Decoder>& decoders, const QString& url, const WaveformGenerator::StreamInfo& info,
    const std::function<void(int)>& onComplete, QString* error)
{
    for (Decoder& d : decoders) {
        if (!startDecoder(d, url, d.startFrame / info.sampleRate, error)) {
            for (Decoder& other : decoders)
                finish(other);
            return false;
        }
    }
    // A stop ends the decoders; their pipes then end and so does the loop.
    const WorkStop::Hook hook = WorkStop::current().onRaise([&decoders] {
        for (Decoder& d : decoders)
            if (d.process)
                ChildProcesses::shared().end(*d.process);
    });
    const qint64 frameBytes = 2LL * info.channels;
    std::vector<char> block(kPipeBytes);
    std::vector<pollfd> polled;
    std::vector<Decoder*> owners;
    for (;;) {
        polled.clear();
        owners.clear();
        for (Decoder& d : decoders) {
            if (d.readEnd >= 0) {
                polled.push_back({ d.readEnd, POLLIN, 0 });
                owners.push_back(&d);
            }
        }
        if (polled.empty())
            break;
        if (::poll(polled.data(), nfds_t(polled.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            Decoder& d = *owners[i];
            // Ended meanwhile, with the others of a lost attempt.
            if (polled[i].revents == 0 || d.readEnd < 0)
                continue;
            const ssize_t n = ::read(d.readEnd, block.data(), block.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                // The end of ffmpeg's output, or a pipe that broke.
                finish(d);
                // A decoder in the middle that ended short of a joint cannot
                // join: the others' work is lost, and one pass follows.
                const qint64 jointBytes = Decoder::kJoinFrames * frameBytes;
                if ((d.headAt >= 0 && d.head.size() < jointBytes) || (d.tailAt >= 0 && !d.hasAllItNeeds(frameBytes))) {
                    for (Decoder& other : decoders)
                        finish(other);
                }
                continue;
            }
            const qint64 at = d.startFrame * frameBytes + d.bytesRead;
            keepJoint(d.head, d.headAt, at, block.data(), n, frameBytes);
            keepJoint(d.tail, d.tailAt, at, block.data(), n, frameBytes);
            d.windows.consume(QByteArray::fromRawData(block.data(), qsizetype(n)));
            d.bytesRead += n;
            int complete = 0;
            for (const Decoder& each : decoders)
                complete += each.windows.completeWindows();
            onComplete(complete);
            // Every window has what it needs: the rest of the file does not matter.
            if (d.hasAllItNeeds(frameBytes))
                finish(d);
        }
    }
    for (Decoder& d : decoders) {
        if (d.process)
            d.process->waitForFinished(5000);
    }
    if (WorkStop::current().raised()) {
        *error = QStringLiteral("stopped");
        return false;
    }
    return true;
}
// Where the samples of a RIFF/WAVE file lie: the offset of its data chunk and
// its declared size, when that size fits in the file. A file whose chunk
// claims more (or nothing: a recording that was never closed) is left to
// ffmpeg, which reads such files to their end.
std::optional<std::pair<qint64, qint64>> wavData(QFile& file)
{
    const QByteArray head = file.read(12);
    if (head.size() != 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    const auto le32 = [](const QByteArray& b, int at) {
        return qint64(quint8(b[at])) | qint64(quint8(b[at + 1])) << 8 | qint64(quint8(b[at + 2])) << 16 | qint64(quint8(b[at + 3])) << 24;
    };
    qint64 at = 12;
    // The chunks before the samples are a few bytes; a walk past this (a run
    // of empty chunks, a file of zeros) finds no samples worth reading here.
    constexpr qint64 kMaxHeaderBytes = 4 * 1024 * 1024;
    while (at <= kMaxHeaderBytes && !WorkStop::current().raised() && file.seek(at)) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() != 8)
            return std::nullopt;
        const qint64 size = le32(chunk, 4);
        if (chunk.startsWith("data")) {
            if (size <= 0 || size > file.size() - (at + 8))
                return std::nullopt;
            return std::make_pair(at + 8, size);
        }
        // Chunks are padded to an even size.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// 16-bit PCM needs no decoding: only the windows' own frames are read from
// the file, the very samples ffmpeg would write for them.
std::optional<QVector<float>> readPcmWindows(const QString& url, const WaveformGenerator::StreamInfo& info, int sampleCount,
    const std::function<void(int)>& onComplete)
{
    if (info.codec != QLatin1String("pcm_s16le"))
        return std::nullopt;
    // Through the door: a file swapped for a FIFO since the first look would
    // hold the work for good. Only the windows' frames are read: any size.
    OutsideFile door(url, std::numeric_limits<qint64>::max());
    if (!door.isOpen())
        return std::nullopt;
    QFile& file = door.file();
    const auto data = wavData(file);
    if (!data)
        return std::nullopt;
    const qint64 frameBytes = 2LL * info.channels;
    const qint64 frames = data->second / frameBytes;
    WaveformGenerator::PcmWindows windows(info, sampleCount);
    for (int i = 0; i < sampleCount; ++i) {
        if (WorkStop::current().raised())
            return std::nullopt;
        const qint64 start = std::min(windows.windowStart(i), frames);
        const qint64 end = std::min(windows.windowEnd(i), frames);
        windows.restrict(i, i + 1, start);
        if (end > start) {
            if (!file.seek(data->first + start * frameBytes))
                return std::nullopt;
            const QByteArray bytes = file.read((end - start) * frameBytes);
            if (bytes.size() != (end - start) * frameBytes)
                return std::nullopt;
            windows.consume(bytes);
        }
        onComplete(i + 1);
    }
    return windows.levels();
}
}

bool WaveformGenerator::decodesSideBySide(const QString& codec)
{
    return codec == QLatin1String("mp3") || codec == QLatin1String("mp2") || codec == QLatin1String("mp1");
}

int WaveformGenerator::decodersFor(const StreamInfo& info)
{
    if (!decodesSideBySide(info.codec))
        return 1;
    const int byLength = int(std::min<double>(kMaxDecoders, std::max(0.0, info.duration) / kMinSecondsPerDecoder));
    return std::clamp(std::min(byLength, QThread::idealThreadCount()), 1, kMaxDecoders);
}

WaveformGenerator::Result WaveformGenerator::generateBlocking(const QString& url, int sampleCount, const Progress& onProgress)
{
    return generateWithDecoders(url, sampleCount, 0, onProgress);
}

WaveformGenerator::Result WaveformGenerator::generateWithDecoders(const QString& url, int sampleCount, int decoderCount, const Progress& onProgress)
{
    // Nothing reaches ffprobe before the door: on a FIFO it would wait for a
    // writer, on a link to a device read without end.
    if (const OutsideFile door(url, std::numeric_limits<qint64>::max()); !door.isOpen())
        return { std::nullopt, door.problem() };
    QString error;
    const auto info = probe(url, &error);
    if (!info)
        return { std::nullopt, error.isEmpty() ? QStringLiteral("unreadable media file") : error };
    if (sampleCount < 1)
        return { QVector<float>(), {} };

    int reported = 0; // batches reported
    auto reportBatches = [&](int to) {
        // Batches whose last window is complete, in order.
        for (; reported < to; ++reported) {
            if (onProgress)
                onProgress(double(std::min((reported + 1) * kBatchSize, sampleCount)) / sampleCount);
        }
    };
    const int batches = (sampleCount + kBatchSize - 1) / kBatchSize;
    if (!info->hasAudio || info->sampleRate <= 0 || info->channels <= 0) {
        reportBatches(batches);
        return { normalize(QVector<float>(sampleCount, kNoAudioValue)), {} };
    }
    const auto onComplete = [&](int windows) { reportBatches(windows / kBatchSize); };

    if (WorkStop::current().raised())
        return { std::nullopt, QStringLiteral("stopped") };
    if (const auto levels = readPcmWindows(url, *info, sampleCount, onComplete)) {
        reportBatches(batches);
        return { normalize(*levels), {} };
    }

    const PcmWindows all(*info, sampleCount);
    const int wanted = decoderCount > 0 ? decoderCount : decodersFor(*info);
    // Each decoder past the first starts at a window, whole seconds earlier;
    // the windows must leave room for that.
    std::vector<Decoder> decoders;
    for (int k = 0; k < wanted; ++k) {
        const int from = int(qint64(sampleCount) * k / wanted);
        const qint64 joint = all.windowStart(from);
        const qint64 startFrame = k == 0 ? 0 : (joint / info->sampleRate - kLeadSeconds) * info->sampleRate;
        if (k > 0 && (startFrame <= decoders.back().startFrame || startFrame < 0)) {
            decoders.clear();
            break;
        }
        Decoder d { all };
        d.startFrame = startFrame;
        d.windows.restrict(from, int(qint64(sampleCount) * (k + 1) / wanted), startFrame);
        if (k > 0) {
            d.headAt = joint;
            decoders.back().tailAt = joint;
        }
        decoders.push_back(std::move(d));
    }
    if (decoders.size() > 1) {
        QString ignored;
        bool joined = run(decoders, url, *info, onComplete, &ignored);
        // Each joint must be seamless: both neighbours decoded the same frames
        // there. Any other outcome (a decoder that failed or ended early, a
        // file that cannot seek to the frame) is decoded in one pass.
        const qint64 jointBytes = Decoder::kJoinFrames * 2LL * info->channels;
        for (size_t k = 0; joined && k + 1 < decoders.size(); ++k)
            joined = decoders[k].windows.isComplete() && decoders[k].tail.size() == jointBytes && decoders[k].tail == decoders[k + 1].head;
        if (joined) {
            QVector<float> levels(sampleCount);
            for (const Decoder& d : decoders) {
                const QVector<float> part = d.windows.levels();
                for (int i = d.windows.firstWindow(); i < d.windows.endWindow(); ++i)
                    levels[i] = part[i];
            }
            reportBatches(batches);
            return { normalize(levels), {}, int(decoders.size()) };
        }
        decoders.clear();
    }
    if (WorkStop::current().raised())
        return { std::nullopt, QStringLiteral("stopped") };
    std::vector<Decoder> one;
    one.push_back(Decoder { all });
    if (!run(one, url, *info, onComplete, &error))
        return { std::nullopt, error };
    reportBatches(batches);
    return { normalize(one.front().windows.levels()), {} };
}

QFuture<WaveformGenerator::Result> WaveformGenerator::generateQuickWaveform(const QString& url, int sampleCount, Progress onProgress)
{
    return WorkPool::shared().run([url, sampleCount, onProgress] { return generateBlocking(url, sampleCount, onProgress); });
}
