#pragma once

#include <QFuture>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// Amplitude values (0…1) for drawing a waveform: for each of `sampleCount`
// points in time the RMS level of the 0.1 s window starting there, scaled so
// the loudest is 1. One streaming decode of the file serves all windows.
namespace WaveformGenerator {
struct Result {
    std::optional<QVector<float>> values;
    QString error; // set when values is empty: the file's duration or stream could not be read
};
using Progress = std::function<void(double)>;

// Off the main thread; progress is called from that thread after every 50 values.
QFuture<Result> generateQuickWaveform(const QString& url, int sampleCount, Progress onProgress = {});
Result generateBlocking(const QString& url, int sampleCount, const Progress& onProgress = {});
QVector<float> normalize(QVector<float> values);

constexpr double kWindowSeconds = 0.1;
constexpr float kNoAudioValue = 0.1f;
constexpr int kBatchSize = 50;
}
