#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// Amplitude values (0…1) for drawing a waveform: for each of `sampleCount`
// points in time the RMS level of the 0.1 s window starting there, scaled so
// the loudest is 1. Streaming decodes of the file serve all windows: one, or
// on a long file a few side by side, each from its own point of the file on.
namespace WaveformGenerator {
struct Result {
    std::optional<QVector<float>> values;
    QString error; // set when values is empty: the file's duration or stream could not be read
    // How many decoders shared the file in the end (1: one pass from the start).
    int decoders = 1;
};
using Progress = std::function<void(double)>;

// Off the main thread; progress is called from that thread after every 50 values.
QFuture<Result> generateQuickWaveform(const QString& url, int sampleCount, Progress onProgress = {});
Result generateBlocking(const QString& url, int sampleCount, const Progress& onProgress = {});
// As generateBlocking with `decoders` side by side (1: one pass); the values
// are those of one pass in any case: where the decoders' output does not
// join seamlessly, one pass decodes the file afresh.
Result generateWithDecoders(const QString& url, int sampleCount, int decoders, const Progress& onProgress = {});
QVector<float> normalize(QVector<float> values);

constexpr double kWindowSeconds = 0.1;
constexpr float kNoAudioValue = 0.1f;
constexpr int kBatchSize = 50;

// What ffprobe tells about a file: its duration and its first audio stream.
struct StreamInfo {
    double duration = 0;
    bool hasAudio = false;
    int sampleRate = 0;
    int channels = 0;
    QString codec; // ffprobe's codec_name, "mp3", "aac", "pcm_s16le"
};

// Whether decoders side by side pay for a file of this codec: its decoder,
// started in the middle, must yield after its first second the very samples a
// pass from the start yields there (MPEG audio does; AAC and Opus shift or
// blend their first frames, so the parts never join), and decoding must cost
// more than the pipes (PCM costs nothing to decode).
bool decodesSideBySide(const QString& codec);
// How many decoders share a file: one unless decoders side by side pay for
// its codec and the file is long enough.
int decodersFor(const StreamInfo& info);

// Asks ffprobe; nullopt (and the reason in `error`) when it cannot read the file.
std::optional<StreamInfo> probe(const QString& url, QString* error);
// ffprobe's JSON answer about a file of `fileSize` bytes. The duration comes
// from the container's header, which may claim anything: it is cut to what
// the file can hold, so the windows built from it stay in range.
StreamInfo readProbe(const QByteArray& json, qint64 fileSize);

// Sums decoded PCM (signed 16-bit, interleaved) into the windows of a file:
// fed chunk by chunk as the decoder writes them.
class PcmWindows {
public:
    PcmWindows(const StreamInfo& info, int sampleCount);

    // Sums only the windows [from, to), from a stream that starts at `frame`
    // (a decoder that began in the middle of the file); none may start before it.
    void restrict(int from, int to, qint64 frame);

    void consume(const QByteArray& bytes);
    // Windows whose last frame has been read, counted from the first summed.
    int completeWindows() const { return first_ - from_; }
    bool isComplete() const { return first_ >= end_; }
    int firstWindow() const { return from_; }
    int endWindow() const { return end_; }
    // The RMS level of every window; kNoAudioValue where nothing was read.
    QVector<float> levels() const;

    // In frames of the stream's rate; the end is exclusive.
    qint64 windowStart(int i) const { return windows_[i].start; }
    qint64 windowEnd(int i) const { return windows_[i].end; }

private:
    struct Window {
        qint64 start = 0;
        qint64 end = 0;
        double sumSquares = 0;
        qint64 samples = 0;
    };
    QVector<Window> windows_;
    int channels_ = 1;
    qint64 frame_ = 0; // frames consumed so far
    int from_ = 0;     // first window summed
    int first_ = 0;    // first window not yet complete
    int end_ = 0;      // after the last window summed
    QByteArray carry_;
};
}
