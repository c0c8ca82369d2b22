// The trimmer's waveform of a two-hour MP3: from opening the screen until the
// waveform is shown, against what ffmpeg alone takes to decode the same file
// (goal: at most 1.3 times), and the longest the main thread was kept from its
// events meanwhile (appear() included: the window is on screen only once it
// has returned).
#include "BenchSupport.h"
#include "presentation/trimmer/AudioTrimmerViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {
QString twoHourMp3()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.path() + QStringLiteral("/two-hours.mp3");
        QProcess::execute(QStringLiteral("ffmpeg"),
            { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=7200"), QStringLiteral("-ac"), QStringLiteral("2"),
                QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-y"), path });
    }
    return path;
}

double ffmpegDecodeMs(const QString& file)
{
    QElapsedTimer t;
    t.start();
    QProcess::execute(QStringLiteral("ffmpeg"), { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                    QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
    return double(t.nsecsElapsed()) / 1e6;
}
}

static void BM_TrimmerWaveformTwoHourMp3(benchmark::State& state)
{
    const QString file = twoHourMp3();
    const double anchorMs = ffmpegDecodeMs(file);
    double totalMs = 0;
    double longestStallMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        AudioTrimmerViewModel model(file, false, {});
        QEventLoop loop;
        QObject::connect(&model, &AudioTrimmerViewModel::changed, &loop, [&] {
            if (!model.isLoadingWaveform())
                loop.quit();
        });
        // A heartbeat on the main thread: a late beat is a wait of the window.
        QElapsedTimer beat;
        QTimer heart;
        heart.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heart, &QTimer::timeout, &loop, [&] {
            longestStallMs = std::max(longestStallMs, double(beat.nsecsElapsed()) / 1e6);
            beat.restart();
        });
        beat.start();
        heart.start(10);
        model.appear();
        longestStallMs = std::max(longestStallMs, double(beat.nsecsElapsed()) / 1e6);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        loop.exec();
        heart.stop();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (model.waveformSamples().size() != AudioTrimmerViewModel::sampleCount(model.duration()))
            state.SkipWithError("the waveform did not arrive");
        totalMs += ms;
        ++runs;
    }
    reportAgainstAnchor(state, runs ? totalMs / runs : 0, anchorMs);
    state.counters["main_thread_longest_wait_ms"] = longestStallMs;
}
BENCHMARK(BM_TrimmerWaveformTwoHourMp3)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime();

int main(int argc, char** argv)
{
    BenchHome home;
    // The media framework's plugin cache survives between runs, as it does
    // in a user's home; a cold one would be measured as the trimmer's wait.
    const QByteArray cache = QFile::encodeName(QDir::tempPath() + QStringLiteral("/halvora-bench-cache"));
    setenv("XDG_CACHE_HOME", cache.constData(), 1);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
