// Cold start: from starting the program to its main window being shown, with
// an empty library. The launched program quits itself once the window is up.
// The same start while another program records from the default input, held
// against three times a program that shows an empty window; and the tray
// icon's share of a core while a recording is paused, held against 1 %; and
// the longest wait of the main thread while a recording starts on a sound
// server that takes a second to open the stream, held against that second;
// and, given "--library=DIR" (a library kept by StoreBench), the start and
// the quit over that library, the start beside a journal of half-way
// replacements, and a quit while its weekly check runs.
#include "BenchSupport.h"
#include "app/AppState.h"
#include "app/RecordingBackend.h"
#include "platform/audio/AudioCapture.h"
#include "services/audio/AudioRecorderService.h"
#include "platform/PartialFiles.h"
#include "platform/UserDefaults.h"
#include "views/MenuBarLabel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
QProcessEnvironment launchEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVORA_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Wall milliseconds from starting the program to its line "main window
// shown" (or its exit, for a program that prints none); negative when it did
// not end cleanly.
double runToShown(const QString& binary, const QStringList& arguments)
{
    QProcess app;
    app.setProcessEnvironment(launchEnvironment());
    const auto start = std::chrono::steady_clock::now();
    app.start(binary, arguments);
    double ms = -1;
    QByteArray out;
    while (app.waitForReadyRead(30000)) {
        out += app.readAllStandardOutput();
        if (out.contains("main window shown")) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    app.waitForFinished(30000);
    if (ms < 0)
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0)
        return ms;
    std::fprintf(stderr, "%s ended with %d: %s\n", qPrintable(binary), app.exitCode(), app.readAllStandardError().right(400).constData());
    return -1;
}

// A recorder that records nothing, for the tray's figures.
class SilentRecorder : public RecordingBackend {
public:
    void startRecording(StartDone done) override { done({}); }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording(StopDone done) override { done({}); }
    void startMonitoring() override { }
};
}

static void BM_ColdStartToMainWindow(benchmark::State& state)
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVORA_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh data folder each time: nothing cached from an earlier start.
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
        QProcess app;
        app.setProcessEnvironment(env);
        state.ResumeTiming();
        app.start(binary, {});
        app.waitForFinished(30000);
        state.PauseTiming();
        if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
            state.SkipWithError("halvora did not start and quit cleanly");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ColdStartToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// Main window while another program records from the default input: the
// window must not wait for the sound server.
static void BM_MainWindowBesideAnotherRecorder(benchmark::State& state)
{
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora");
    QProcess other;
    const QString pacat = QStandardPaths::findExecutable(QStringLiteral("pacat"));
    if (!pacat.isEmpty()) {
        other.setStandardOutputFile(QProcess::nullDevice());
        other.start(pacat, {QStringLiteral("--record"), QStringLiteral("--latency-msec=20")});
        other.waitForStarted(5000);
    }
    state.counters["other_recorder"] = other.state() == QProcess::Running ? 1 : 0;
    double appMs = 0, emptyMs = 0;
    for (auto _ : state) {
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
        const double empty = runToShown(QCoreApplication::applicationFilePath(), {QStringLiteral("--empty-window")});
        const double app = runToShown(binary, {});
        if (empty < 0 || app < 0) {
            state.SkipWithError("a launched program did not quit cleanly");
            break;
        }
        emptyMs += empty;
        appMs += app;
    }
    if (other.state() == QProcess::Running) {
        other.kill();
        other.waitForFinished(2000);
    }
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["empty_window_ms"] = emptyMs / n;
    reportAgainstAnchor(state, appMs / n, 3 * emptyMs / n);
}
BENCHMARK(BM_MainWindowBesideAnotherRecorder)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Three seconds of a paused recording: the processor time the tray icon's
// pulse costs, drawn as the tray draws it, against 1 % of a core.
static void BM_TrayIconWhilePaused(benchmark::State& state)
{
    AppState appState(std::make_unique<SilentRecorder>());
    MenuBarLabel label(appState);
    QObject::connect(&label, &MenuBarLabel::iconChanged, [&] { benchmark::DoNotOptimize(label.icon().pixmap(22).cacheKey()); });
    appState.setIsRecording(true);
    appState.setIsPaused(true);
    double share = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const std::clock_t cpu = std::clock();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        share = 100.0 * (double(std::clock() - cpu) / CLOCKS_PER_SEC * 1000.0) / double(wall.elapsed());
    }
    state.counters["core_percent"] = share;
    state.counters["anchor_percent"] = 1.0;
    state.counters["ratio"] = share / 1.0;
}
BENCHMARK(BM_TrayIconWhilePaused)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Starting a recording while the sound server takes a second to open the
// stream (another program holding the input, a server restarting): the
// longest the main thread's event loop went without a turn, from the click
// until the stream runs, against that second. Far below 1: the window never
// waited for the server.
static void BM_StartRecordingOnASlowServer(benchmark::State& state)
{
    static constexpr int kServerDelayMs = 1000;
    double longestStall = 0, callMs = 0;
    for (auto _ : state) {
        AppState appState;
        appState.audioRecorder().setCaptureOpener([](AudioCapture& capture, const QString& path, int channels, QString* error) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kServerDelayMs));
            // Without a sound server the start fails after the delay all the same.
            return capture.start(path, channels, error);
        });
        bool answered = false;
        QObject::connect(&appState, &AppState::isRecordingChanged, [&] { answered = !appState.isRecording(); });
        QElapsedTimer wall;
        wall.start();
        appState.startRecording();
        callMs = double(wall.nsecsElapsed()) / 1e6;
        double stall = callMs;
        qint64 last = wall.elapsed();
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = wall.elapsed();
            stall = std::max(stall, double(now - last));
            last = now;
            if (appState.audioRecorder().isCapturing() || answered || now > 5 * kServerDelayMs)
                loop.quit();
        });
        tick.start(5);
        loop.exec();
        appState.stopRecording();
        longestStall = std::max(longestStall, stall);
    }
    state.counters["start_call_ms"] = callMs;
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["server_delay_ms"] = kServerDelayMs;
    reportAgainstAnchor(state, longestStall, kServerDelayMs);
}
BENCHMARK(BM_StartRecordingOnASlowServer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace {
// The data folder of a large library kept by StoreBench ("--keep-store=DIR"),
// given as "--library=DIR"; empty when none was given.
QString libraryDir;

// The start over the kept library: the environment that points the program
// at it, with every one-time migration marked done; nothing (the benchmark
// skipped) without --library.
std::optional<QProcessEnvironment> keptLibraryEnvironment(benchmark::State& state)
{
    if (libraryDir.isEmpty()) {
        state.SkipWithError("no --library=DIR given");
        return std::nullopt;
    }
    QProcessEnvironment env = launchEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), libraryDir);
    markMigrationsDone();
    return env;
}
}

// A start and a quit of the real program over a kept library (50 000
// meetings in the reference run), warm, with the settings of someone who has
// used that library before (every one-time migration done): from starting the
// process to its main window, against an empty Qt window started in the same
// moment (each run beside one of its own, so a busy machine weighs on both
// alike; the goal is five times it), and from the window being up to the
// process having ended (the quit, the dump at quit and the last write of the
// store), against the two seconds a quit may take. Medians of the runs.
static void BM_LargeLibraryStartAndQuit(benchmark::State& state)
{
    const std::optional<QProcessEnvironment> kept = keptLibraryEnvironment(state);
    if (!kept)
        return;
    const QProcessEnvironment& env = *kept;
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora");
    // One start and quit, measured and held against the rest: a run of the
    // runs. A failed one ends the benchmark with what the program said.
    auto run = [&](double* shownMs, double* quitMs) {
        QProcess app;
        app.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        app.start(binary, {});
        QByteArray out;
        double shown = -1;
        while (shown < 0 && app.waitForReadyRead(60000)) {
            out += app.readAllStandardOutput();
            if (out.contains("main window shown"))
                shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        const bool ended = app.waitForFinished(120000);
        const double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (shown < 0 || !ended || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
            std::fprintf(stderr, "halvora over %s: shown %s, ended %s, exit %d: %s\n", qPrintable(libraryDir), shown < 0 ? "no" : "yes",
                ended ? "yes" : "no", app.exitCode(), app.readAllStandardError().right(600).constData());
            if (!ended) {
                app.kill();
                app.waitForFinished(10000);
            }
            return false;
        }
        *shownMs = shown;
        *quitMs = total - shown;
        return true;
    };
    // One start beforehand brings the file into the cache.
    double ignored = 0;
    if (!run(&ignored, &ignored)) {
        state.SkipWithError("halvora did not start and quit cleanly over the library");
        return;
    }
    std::vector<double> starts, quits, empties;
    for (auto _ : state) {
        const double empty = runToShown(QCoreApplication::applicationFilePath(), {QStringLiteral("--empty-window")});
        double shown = 0, quit = 0;
        if (empty < 0 || !run(&shown, &quit)) {
            state.SkipWithError("halvora did not start and quit cleanly over the library");
            return;
        }
        empties.push_back(empty);
        starts.push_back(shown);
        quits.push_back(quit);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
    };
    state.counters["start_ms"] = median(starts);
    state.counters["empty_window_ms"] = median(empties);
    state.counters["start_worst_ms"] = *std::max_element(starts.begin(), starts.end());
    state.counters["quit_ms"] = median(quits);
    state.counters["quit_anchor_ms"] = 2000;
    state.counters["quit_worst_ms"] = *std::max_element(quits.begin(), quits.end());
    state.counters["quit_ratio"] = median(quits) / 2000;
    // The ratio to the empty window itself; the goal is at most 5.
    reportAgainstAnchor(state, median(starts), median(empties));
}
BENCHMARK(BM_LargeLibraryStartAndQuit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Plants a journal of `entries` replacements an earlier run left half-way
// in the library's data folder: each a whole file of its own beside a
// recording, noted by device, inode and birth as the program notes it, whose
// meeting's record does not hold its length (so the start sweeps it). False
// when a file could not be made.
bool plantHalfWayJournal(const QString& dataHome, int entries)
{
    const QString folder = dataHome + QStringLiteral("/Halvora/Aufnahmen");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QJsonArray files;
    for (int i = 0; i < entries; ++i) {
        const QString target = folder + QStringLiteral("/Gespräch %1 über die Straße.m4a").arg(i);
        const QString tag = QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        const QString staged = folder + QStringLiteral("/.Gespräch %1 über die Straße.partial-%2.m4a").arg(i).arg(tag);
        QFile f(staged);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(4096, 'a')) != 4096)
            return false;
        f.close();
        struct statx stx {};
        if (::statx(AT_FDCWD, QFile::encodeName(staged).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_INO, &stx) != 0)
            return false;
        QJsonObject o {{QStringLiteral("path"), staged}, {QStringLiteral("device"), qint64(makedev(stx.stx_dev_major, stx.stx_dev_minor))},
            {QStringLiteral("inode"), qint64(stx.stx_ino)}, {QStringLiteral("replaces"), target}, {QStringLiteral("seconds"), 12.5}};
        if (stx.stx_mask & STATX_BTIME)
            o.insert(QStringLiteral("birth"), qint64(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec);
        files.append(o);
    }
    QFile journal(dataHome + QStringLiteral("/Halvora/partial-files.json"));
    return journal.open(QIODevice::WriteOnly)
        && journal.write(QJsonDocument(QJsonObject {{QStringLiteral("files"), files}}).toJson(QJsonDocument::Compact)) > 0;
}

// The start over the kept library beside a journal of 4 096 half-way
// replacements (the most a journal is read for): from starting the process to
// its main window, against an empty Qt window started in the same moment.
// The journal's work runs beside the window, so the start should cost no more
// than the same start without it (BM_LargeLibraryStartAndQuit); left: the
// partial files the start had not swept yet when the quit came.
static void BM_StartBesideAHalfWayJournal(benchmark::State& state)
{
    const std::optional<QProcessEnvironment> kept = keptLibraryEnvironment(state);
    if (!kept)
        return;
    const QProcessEnvironment& env = *kept;
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora");
    std::vector<double> starts, empties;
    double left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool planted = plantHalfWayJournal(libraryDir, PartialFiles::journalMaxEntries);
        state.ResumeTiming();
        if (!planted) {
            state.SkipWithError("the journal could not be planted");
            return;
        }
        const double empty = runToShown(QCoreApplication::applicationFilePath(), {QStringLiteral("--empty-window")});
        QProcess app;
        app.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        app.start(binary, {});
        QByteArray out;
        double shown = -1;
        while (shown < 0 && app.waitForReadyRead(600000)) {
            out += app.readAllStandardOutput();
            if (out.contains("main window shown"))
                shown = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        if (!app.waitForFinished(600000) || shown < 0 || empty < 0) {
            state.SkipWithError("halvora did not start and quit cleanly beside the journal");
            return;
        }
        starts.push_back(shown);
        empties.push_back(empty);
        left += double(QDir(libraryDir + QStringLiteral("/Halvora/Aufnahmen")).entryList({QStringLiteral(".*.partial-*")}, QDir::Files | QDir::Hidden).size());
    }
    QDir(libraryDir + QStringLiteral("/Halvora/Aufnahmen")).removeRecursively();
    QFile::remove(libraryDir + QStringLiteral("/Halvora/partial-files.json"));
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["start_ms"] = median(starts);
    state.counters["empty_window_ms"] = median(empties);
    state.counters["left"] = left / double(std::max<size_t>(starts.size(), 1));
    reportAgainstAnchor(state, median(starts), median(empties));
}
BENCHMARK(BM_StartBesideAHalfWayJournal)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A quit a second after the main window over a kept library whose weekly
// check of the whole file is due, so the check is running when the quit comes
// (the index work before it is done): from the quit to the process having
// ended, against the same for an empty window, and against two seconds.
// check_running says whether the program's log shows the check started and
// not finished. Medians of the runs.
static void BM_LargeLibraryQuitDuringCheck(benchmark::State& state)
{
    if (libraryDir.isEmpty()) {
        state.SkipWithError("no --library=DIR given");
        return;
    }
    const QString binary = QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora");
    markMigrationsDone();
    // From "quitting" (or "main window shown" for the empty window) to the end.
    auto quitMs = [](const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(program, arguments);
        QByteArray out;
        std::optional<std::chrono::steady_clock::time_point> quitting;
        const char* mark = arguments.isEmpty() ? "quitting" : "main window shown";
        while (!quitting && app.waitForReadyRead(120000)) {
            out += app.readAllStandardOutput();
            if (out.contains(mark))
                quitting = std::chrono::steady_clock::now();
        }
        const bool ended = app.waitForFinished(300000);
        if (!quitting || !ended || app.exitCode() != 0)
            return -1.0;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *quitting).count();
    };
    QProcessEnvironment env = launchEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), libraryDir);
    env.insert(QStringLiteral("HALVORA_QUIT_AFTER_SHOW"), QStringLiteral("1000"));
    const QString log = qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Halvora/logs/app.log");
    std::vector<double> quits, empties;
    int running = 0;
    for (auto _ : state) {
        // Due: no check of the whole file on record.
        UserDefaults::standard().remove(QStringLiteral("store.lastIntegrityCheck"));
        UserDefaults::standard().sync();
        QFile::remove(log);
        const double quit = quitMs(binary, {}, env);
        const double empty = quitMs(QCoreApplication::applicationFilePath(), {QStringLiteral("--empty-window")}, launchEnvironment());
        if (quit < 0 || empty < 0) {
            state.SkipWithError("a launched program did not start and quit cleanly");
            return;
        }
        quits.push_back(quit);
        empties.push_back(empty);
        QFile f(log);
        const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        running += text.contains("Store check started in the background") && !text.contains("Store checked in the background: sound");
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["quit_ms"] = median(quits);
    state.counters["quit_worst_ms"] = *std::max_element(quits.begin(), quits.end());
    state.counters["empty_window_quit_ms"] = median(empties);
    state.counters["check_running"] = double(running) / double(quits.size());
    state.counters["goal_ms"] = 2000;
    reportAgainstAnchor(state, median(quits), 2000);
}
BENCHMARK(BM_LargeLibraryQuitDuringCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--library=", 10) == 0) {
            libraryDir = QDir(QString::fromLocal8Bit(argv[i] + 10)).absolutePath();
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    // The empty window the main window is held against.
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) {
        QApplication app(argc, argv);
        return showEmptyWindow(app);
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    BenchHome home;
    setenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8().constData(), 1);
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QApplication app(argc, argv);
    // Past the first-run wizard: the main screen over an empty library.
    UserDefaults::standard().setBool(QStringLiteral("onboarding.completed"), true);
    UserDefaults::standard().sync();
    return runBenchmarks(argc, argv);
}
