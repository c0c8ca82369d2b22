// The trimmer with two-hour recordings, each figure beside its anchor:
// - the waveform of an MP3, an M4A, an Ogg/Opus file and a WAV, from opening
//   the screen until the waveform is shown, against ffmpeg alone decoding the
//   same file in one pass (goal: at most 1.1 times; the MP3 below 1), and the
//   longest the main thread was kept from its events meanwhile;
// - the first opening in a fresh home (the media framework builds its plugin
//   registry first): the longest wait of the main thread until the preview
//   player has the file open;
// - the preview playing, the screen on display: the program's share of a
//   core against ffmpeg playing the same file to the same sound server
//   (goal: at most 3 times).
// The playback figure needs a sound server (PULSE_SERVER or the session's).
#include "BenchSupport.h"
#include "presentation/trimmer/AudioTrimmerViewModel.h"
#include "views/trimmer/AudioTrimmerView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {
struct Format {
    const char* name;
    QStringList encode;
};
const Format kFormats[] = {
    { "mp3", { QStringLiteral("-b:a"), QStringLiteral("64k") } },
    { "m4a", { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k") } },
    { "ogg", { QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("48k") } },
    { "wav", {} },
};

QString generated(const QString& name, int seconds, const QStringList& encode)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> made;
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const QString path = dir.path() + QLatin1Char('/') + name;
    QProcess::execute(QStringLiteral("ffmpeg"),
        QStringList { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), QStringLiteral("-ac"), QStringLiteral("2") }
            + encode + QStringList { QStringLiteral("-y"), path });
    made[name] = path;
    return path;
}

QString twoHours(const Format& f)
{
    return generated(QStringLiteral("two-hours.") + QString::fromLatin1(f.name), 7200, f.encode);
}

// The longest gap between beats of a 10 ms timer on the main thread.
class Heartbeat {
public:
    Heartbeat()
    {
        heart_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heart_, &QTimer::timeout, [this] { beat(); });
        since_.start();
        heart_.start(10);
    }
    void beat()
    {
        longestMs_ = std::max(longestMs_, double(since_.nsecsElapsed()) / 1e6);
        since_.restart();
    }
    double longestMs() const { return longestMs_; }

private:
    QTimer heart_;
    QElapsedTimer since_;
    double longestMs_ = 0;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}

// Runs first: the process's first use of the media framework, with a plugin
// cache that does not exist yet.
static void BM_TrimmerFirstOpenInAFreshHome(benchmark::State& state)
{
    const QString file = generated(QStringLiteral("two-minutes.mp3"), 120, kFormats[0].encode);
    double longestMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Heartbeat heart;
        AudioTrimmerViewModel model(file, false, {});
        model.appear();
        heart.beat();
        const bool open = waitFor(
            [&] { return model.previewPlayer().player() && model.previewPlayer().player()->mediaStatus() == QMediaPlayer::LoadedMedia; }, 120000);
        if (!open)
            state.SkipWithError("the preview player never opened the file");
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        longestMs = std::max(longestMs, heart.longestMs());
    }
    state.counters["main_thread_longest_wait_ms"] = longestMs;
}
BENCHMARK(BM_TrimmerFirstOpenInAFreshHome)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

static void BM_TrimmerWaveformTwoHours(benchmark::State& state)
{
    const Format& format = kFormats[state.range(0)];
    const QString file = twoHours(format);
    state.SetLabel(format.name);
    const double anchorMs = ffmpegDecodeMs({file});
    double totalMs = 0;
    double longestStallMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        Heartbeat heart;
        AudioTrimmerViewModel model(file, false, {});
        model.appear();
        heart.beat();
        waitFor([&] { return !model.isLoadingWaveform(); }, 600000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (model.waveformSamples().size() != AudioTrimmerViewModel::sampleCount(model.duration()))
            state.SkipWithError("the waveform did not arrive");
        longestStallMs = std::max(longestStallMs, heart.longestMs());
        totalMs += ms;
        ++runs;
    }
    reportAgainstAnchor(state, runs ? totalMs / runs : 0, anchorMs);
    state.counters["main_thread_longest_wait_ms"] = longestStallMs;
}
BENCHMARK(BM_TrimmerWaveformTwoHours)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseManualTime();

static void BM_TrimmerPreviewPlaybackCpu(benchmark::State& state)
{
    constexpr int kSeconds = 20;
    const QString file = twoHours(kFormats[0]);
    double ownShare = 0;
    double ffmpegShare = 0;
    for (auto _ : state) {
        AudioTrimmerView screen(file, false, {});
        screen.resize(750, 550);
        screen.show();
        auto* stack = screen.findChild<QStackedWidget*>();
        auto* model = screen.findChild<AudioTrimmerViewModel*>();
        const bool ready = waitFor(
            [&] {
                return stack->currentWidget()->objectName() == QLatin1String("waveformScroll") && model->previewPlayer().player()
                    && model->previewPlayer().player()->mediaStatus() == QMediaPlayer::LoadedMedia;
            },
            600000);
        if (!ready) {
            state.SkipWithError("the screen never got its waveform and player");
            break;
        }
        screen.findChild<QAbstractButton*>(QStringLiteral("playPauseButton"))->click();
        const double before = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        // Waits in the event loop, asleep between events, as the program does.
        QEventLoop playing;
        QTimer::singleShot(kSeconds * 1000, &playing, &QEventLoop::quit);
        playing.exec();
        ownShare = (cpuSeconds(RUSAGE_SELF) - before) / (double(t.nsecsElapsed()) / 1e9);
        const bool played = model->currentTime() > kSeconds / 2;
        screen.findChild<QAbstractButton*>(QStringLiteral("playPauseButton"))->click();
        if (!played)
            state.SkipWithError("the preview did not play");

        // ffmpeg playing the same stretch of the same file to the same server.
        const double childBefore = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer f;
        f.start();
        QProcess::execute(QStringLiteral("ffmpeg"),
            { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-re"), QStringLiteral("-i"), file,
                QStringLiteral("-t"), QString::number(kSeconds), QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("TrimmerBench") });
        ffmpegShare = (cpuSeconds(RUSAGE_CHILDREN) - childBefore) / (double(f.nsecsElapsed()) / 1e9);
    }
    state.counters["own_core_percent"] = ownShare * 100;
    state.counters["ffmpeg_core_percent"] = ffmpegShare * 100;
    state.counters["ratio"] = ffmpegShare > 0 ? ownShare / ffmpegShare : 0;
}
BENCHMARK(BM_TrimmerPreviewPlaybackCpu)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    BenchHome home;
    // A fresh home: the media framework's plugin cache is built in the first
    // benchmark, as on a user's first trim, and kept for the later ones.
    const QByteArray cache = QFile::encodeName(home.path() + QStringLiteral("/cache"));
    setenv("XDG_CACHE_HOME", cache.constData(), 1);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
