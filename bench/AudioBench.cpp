// Audio figures: the level meter's work per 50 ms tick, and what a recording
// costs and keeps. The recording benchmark needs the test sound server
// (PULSE_SERVER, as ./dev test sets it); HALVORA_BENCH_RECORD_SECONDS sets its
// length (default 20 s; 600 for the full ten-minute run). The waveform of a
// one-hour MP3 is measured beside ffmpeg decoding the same file alone.
#include "BenchSupport.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/LevelMeter.h"
#include "services/audio/AudioRecorderService.h"
#include "services/audio/WaveformGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <vector>

namespace {
double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}

// One tick: 50 ms of stereo audio arrives and the meter is read and smoothed.
static void BM_MeterTick(benchmark::State& state)
{
    constexpr int frames = 2205;
    std::vector<qint16> samples(frames * 2);
    for (int i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(16384 * std::sin(2 * M_PI * 440 * i / 44100.0));
    LevelMeter meter;
    float level = 0;
    for (auto _ : state) {
        meter.push(samples.data(), frames, 2);
        level = AudioRecorderService::smoothed(level, meter.averagePowerDb());
        benchmark::DoNotOptimize(level);
    }
}
BENCHMARK(BM_MeterTick)->Unit(benchmark::kMicrosecond);

// A real recording from the default input: CPU share of one core and the
// frames kept against the wall time.
static void BM_Recording(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("PULSE_SERVER not set: start the test sound server (./dev test does)");
        return;
    }
    const int seconds = qEnvironmentVariableIntValue("HALVORA_BENCH_RECORD_SECONDS") > 0
        ? qEnvironmentVariableIntValue("HALVORA_BENCH_RECORD_SECONDS")
        : 20;
    for (auto _ : state) {
        AudioRecorderService recorder;
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        std::optional<std::optional<RecorderError>> answer;
        QEventLoop loop;
        recorder.startRecording(std::nullopt, [&](const std::optional<RecorderError>& error) {
            answer = error;
            loop.quit();
        });
        if (!answer)
            loop.exec();
        if (*answer) {
            state.SkipWithError("recording did not start");
            return;
        }
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 frames = recorder.framesWritten();
        std::optional<QString> path;
        recorder.stopRecording([&](const AudioRecorderService::StopOutcome& outcome) { path = outcome.path; });
        const double elapsed = wall.elapsed() / 1000.0;
        const double cpu = cpuSeconds() - cpu0;
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / elapsed;
        state.counters["frames"] = double(frames);
        state.counters["frames_vs_wall_percent"] = 100.0 * (double(frames) / (elapsed * 44100.0) - 1.0);
        if (path)
            QFile::remove(*path);
    }
}
BENCHMARK(BM_Recording)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A one-hour MP3, made once per run.
static QString hourMp3()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/hour.mp3");
        QProcess::execute(QStringLiteral("ffmpeg"), { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3600"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-y"), path });
    }
    return path;
}

// ffmpeg alone decoding the file, for comparison with the waveform below.
static void BM_DecodeHourMp3FFmpegAlone(benchmark::State& state)
{
    const QString file = hourMp3();
    for (auto _ : state) {
        QProcess::execute(QStringLiteral("ffmpeg"), { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
    }
}
BENCHMARK(BM_DecodeHourMp3FFmpegAlone)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

static void BM_WaveformHourMp3(benchmark::State& state)
{
    const QString file = hourMp3();
    for (auto _ : state) {
        const auto r = WaveformGenerator::generateBlocking(file, int(state.range(0)));
        benchmark::DoNotOptimize(r.values);
    }
}
BENCHMARK(BM_WaveformHourMp3)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
