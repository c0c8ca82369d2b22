// The quit while work beside the user runs, each in a process of its own, a
// second after the work began (the check: at once, while ffprobe runs), from the quit
// to the process having ended (work_running says the work still ran):
// the scan of a Voice Memos folder of 300 recordings without a catalogue
// (ffprobe per file), the check of a picked 4 GB WAV (sparse, a valid
// header), and the welcome figures' count over a library whose word counts
// are not yet kept (50 000 meetings with 30 KB German transcripts;
// "--meetings=N" for another size). Each is held against an empty window's
// quit (the anchor) and against the goal of two seconds; the count also says
// whether the store's last checkpoint still ran (clean_end).
// And the real quit: the program itself a second after its main window over
// that library as the first start after the update meets it (no covering
// index, no text index, no word counts), so the welcome figures' count, the
// filling of the text index and the dump of 50 000 meetings all come
// together, from "quitting" to the process having ended.
// The quit of the program under its own X server at every moment over a
// library read beside the window (during that read, after it, with the
// library opened at once) is AnswerBench's BM_QuitDuringTheRead and
// BM_QuitWithTheLibraryOpen.
#include "BenchSupport.h"
#include "app/QuitSequence.h"
#include "core/SettingsKeys.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/VoiceMemoPickerViewModel.h"
#include "presentation/welcome/WelcomeStatsStore.h"
#include "services/audio/AudioImportCheck.h"
#include "services/store/DatabaseService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <optional>
#include <vector>

namespace {
constexpr char kChild[] = "--quit-during=";
int meetings = 50000;

QString dataDir() { return qEnvironmentVariable("XDG_DATA_HOME"); }
QString memoFolder() { return QDir(dataDir()).filePath(QStringLiteral("Memos")); }
QString bigWav() { return QDir(dataDir()).filePath(QStringLiteral("Aufnahme 4 GB.wav")); }

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 300 recordings of a few seconds, as a phone's memo folder holds them.
bool makeMemos()
{
    const QString folder = memoFolder();
    if (QDir(folder).entryList(QDir::Files).size() >= 300)
        return true;
    QDir().mkpath(folder);
    const QString first = QDir(folder).filePath(QStringLiteral("2026-03-01T09:00:00Z.m4a"));
    if (!run(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=300:duration=20"), QStringLiteral("-c:a"),
            QStringLiteral("aac"), first}))
        return false;
    for (int i = 1; i < 300; ++i)
        QFile::copy(first, QDir(folder).filePath(QStringLiteral("Sprachmemo Müller %1.m4a").arg(i)));
    return true;
}

// A WAV header for 16-bit stereo at 48 kHz, then 4 GB that are not on the disk.
bool makeBigWav()
{
    QFile f(bigWav());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const quint32 dataBytes = 0xFFFFFFF0u;
    QByteArray h("RIFF....WAVEfmt ");
    auto le32 = [&h](quint32 v) { char b[4]; qToLittleEndian(v, b); h.append(b, 4); };
    auto le16 = [&h](quint16 v) { char b[2]; qToLittleEndian(v, b); h.append(b, 2); };
    le32(16); le16(1); le16(2); le32(48000); le32(48000 * 4); le16(4); le16(16);
    h.append("data");
    le32(dataBytes);
    qToLittleEndian(quint32(dataBytes + 36), h.data() + 4);
    f.write(h);
    return f.resize(qint64(h.size()) + dataBytes);
}

// A library whose word counts are not kept yet: the first start after the update that brought them.
bool makeLibrary()
{
    if (DatabaseService::start())
        return false;
    auto& db = DatabaseService::shared();
    QString text;
    const QString sentence = QStringLiteral("Die Übergabe der Prüfung an Herrn Meier an der Straße verzögert sich um größere Maße. ");
    while (text.size() < 30000)
        text += sentence;
    int have = int(db.modelContext().objects(Transcription::entityDescription().index).size());
    for (; have < meetings; ++have) {
        auto t = db.createTranscription(QStringLiteral("Besprechung %1").arg(have), QDateTime::currentDateTimeUtc(), nullptr,
            std::nullopt, QStringLiteral("de"), false);
        t->setStatus(TranscriptionStatus::complete);
        t->setDuration(3600);
        t->setTranscriptText(text);
        if (have % 500 == 499 && !db.save())
            return false;
    }
    if (!db.save())
        return false;
    DatabaseService::checkpoint();
    SqliteDatabase raw;
    return raw.open(db.modelContainer().path()) && raw.exec(QStringLiteral("DELETE FROM ZTRANSCRIPTIONTEXTINFO"));
}

// The library as the first start after the update that brought the covering
// index and the text index meets it, kept aside; each run of the program gets
// a fresh copy, as its own start fills the index.
QString updatedPristine() { return QDir(dataDir()).filePath(QStringLiteral("updated-pristine.store")); }
QString updatedDataHome() { return QDir(dataDir()).filePath(QStringLiteral("updated")); }
QString updatedStore() { return updatedDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

bool makeUpdatedLibrary()
{
    if (!run(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-library"), QStringLiteral("--meetings=%1").arg(meetings)}))
        return false;
    if (QFileInfo::exists(updatedPristine()))
        return true;
    const QString made = QDir(dataDir()).filePath(QStringLiteral("Halvora/Halvora.store"));
    const QString copy = updatedPristine() + QStringLiteral(".part");
    QFile::remove(copy);
    if (!QFile::copy(made, copy))
        return false;
    {
        SqliteDatabase db;
        if (!db.open(copy))
            return false;
        if (!dropTheUpdatesIndexes(db))
            return false;
        if (!db.checkpoint())
            return false;
    }
    return QFile::rename(copy, updatedPristine());
}

// A fresh copy of the updated library, for one start of the program.
bool restoreUpdatedLibrary()
{
    for (const QString& p : {updatedStore(), updatedStore() + QStringLiteral("-wal"), updatedStore() + QStringLiteral("-shm"),
             updatedStore() + QStringLiteral(".open")})
        QFile::remove(p);
    QDir(updatedDataHome() + QStringLiteral("/Halvora/Dumps")).removeRecursively();
    QDir().mkpath(updatedDataHome() + QStringLiteral("/Halvora"));
    return QFile::copy(updatedPristine(), updatedStore());
}

QString programLog() { return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Halvora/logs/app.log"); }

// In the child: the work begins, a second later the program quits as main()
// does (the pool stopped, the store's last checkpoint) and ends.
int quitDuring(const QString& what)
{
    std::unique_ptr<VoiceMemoPickerViewModel> picker;
    std::unique_ptr<WelcomeStatsStore> stats;
    QFuture<AudioImportCheck::Measurement> check;
    int delayMs = 1000;
    if (what == QLatin1String("memos")) {
        UserDefaults::standard().setString(SettingsKeys::voiceMemosCustomFolderPath, memoFolder());
        picker = std::make_unique<VoiceMemoPickerViewModel>([](const QStringList&) { });
        picker->reloadMemos();
    } else if (what == QLatin1String("check")) {
        check = AudioImportCheck::runMeasured(bigWav());
        // ffprobe reads the header of such a file in well under a second: the quit comes while it runs.
        delayMs = 0;
    } else if (what == QLatin1String("count")) {
        if (DatabaseService::start())
            return 2;
        stats = std::make_unique<WelcomeStatsStore>();
        stats->refresh(DatabaseService::shared().modelContainer());
    }
    std::fputs("main window shown\n", stdout);
    std::fflush(stdout);
    QTimer::singleShot(delayMs, qApp, [&] {
        // Whether the work was still running when the quit came.
        const bool running = (picker && picker->isLoading()) || (check.isValid() && !check.isFinished()) || (stats && !stats->counted());
        std::printf("running %d\nquitting\n", running ? 1 : 0);
        std::fflush(stdout);
        qApp->quit();
    });
    const int rc = qApp->exec();
    QuitSequence::finish();
    if (what == QLatin1String("count")) {
        // The checkpoint ran to its end when the store is all in the main file.
        const QFileInfo wal(DatabaseService::shared().modelContainer().path() + QStringLiteral("-wal"));
        std::printf("clean end %d\n", !wal.exists() || wal.size() == 0 ? 1 : 0);
        std::fflush(stdout);
    }
    return rc;
}

struct Quit {
    double ms = -1;
    bool clean = false;
    bool running = false;
};

// From "quitting" (the empty window: "main window shown") to the process's end.
Quit measure(const QStringList& arguments)
{
    QProcess app;
    app.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray out;
    std::optional<std::chrono::steady_clock::time_point> from;
    const char* mark = arguments.first() == QLatin1String("--empty-window") ? "main window shown" : "quitting";
    while (!from && app.waitForReadyRead(600000)) {
        out += app.readAllStandardOutput();
        if (out.contains(mark))
            from = std::chrono::steady_clock::now();
    }
    const bool ended = app.waitForFinished(600000);
    const auto end = std::chrono::steady_clock::now();
    out += app.readAllStandardOutput();
    if (!from || !ended || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
        return {};
    return {std::chrono::duration<double, std::milli>(end - *from).count(), out.contains("clean end 1"), out.contains("running 1")};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void quitBench(benchmark::State& state, const QString& what, const std::function<bool()>& prepare)
{
    if (!prepare()) {
        state.SkipWithError("the data could not be made");
        return;
    }
    std::vector<double> quits, empties;
    int clean = 0;
    int running = 0;
    for (auto _ : state) {
        const Quit quit = measure({QLatin1String(kChild) + what});
        const Quit empty = measure({QStringLiteral("--empty-window")});
        if (quit.ms < 0 || empty.ms < 0) {
            state.SkipWithError("a launched program did not start and quit cleanly");
            return;
        }
        quits.push_back(quit.ms);
        empties.push_back(empty.ms);
        clean += quit.clean;
        running += quit.running;
    }
    // 1: the work ran at every quit, so the quit was measured during it.
    state.counters["work_running"] = double(running) / double(quits.size());
    state.counters["quit_ms"] = median(quits);
    state.counters["quit_worst_ms"] = *std::max_element(quits.begin(), quits.end());
    state.counters["empty_window_quit_ms"] = median(empties);
    state.counters["quit_vs_empty"] = median(empties) > 0 ? median(quits) / median(empties) : 0;
    state.counters["goal_ms"] = 2000;
    if (what == QLatin1String("count"))
        state.counters["clean_end"] = double(clean) / double(quits.size());
    reportAgainstAnchor(state, median(quits), 2000);
}
}

static void BM_QuitDuringMemoScan(benchmark::State& state) { quitBench(state, QStringLiteral("memos"), makeMemos); }
BENCHMARK(BM_QuitDuringMemoScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_QuitDuringCheckOfA4GBWav(benchmark::State& state) { quitBench(state, QStringLiteral("check"), makeBigWav); }
BENCHMARK(BM_QuitDuringCheckOfA4GBWav)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The program itself, a second after its main window over the updated
// library: the count, the index's filling and the dump of every meeting at
// once. index_filling: the program's log shows the filling stopped by the
// quit, not finished; dump_written and clean_end: what the quit must still
// do; errors: lines the program logged as errors.
static void BM_QuitOfTheProgramOnTheFirstStartAfterTheUpdate(benchmark::State& state)
{
    if (!makeUpdatedLibrary()) {
        state.SkipWithError("the data could not be made");
        return;
    }
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), updatedDataHome());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("HALVORA_QUIT_AFTER_SHOW"), QStringLiteral("1000"));
    // Past the first-run wizard and every one-time migration: the main screen.
    UserDefaults::standard().setBool(QStringLiteral("onboarding.completed"), true);
    markMigrationsDone();
    std::vector<double> quits, empties;
    int filling = 0, dumped = 0, clean = 0, errors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool restored = restoreUpdatedLibrary();
        QFile::remove(programLog());
        state.ResumeTiming();
        if (!restored) {
            state.SkipWithError("the library could not be copied");
            return;
        }
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../halvora"), {});
        QByteArray out;
        std::optional<std::chrono::steady_clock::time_point> from;
        while (!from && app.waitForReadyRead(600000)) {
            out += app.readAllStandardOutput();
            if (out.contains("quitting"))
                from = std::chrono::steady_clock::now();
        }
        const bool ended = app.waitForFinished(600000);
        const auto end = std::chrono::steady_clock::now();
        const Quit empty = measure({QStringLiteral("--empty-window")});
        if (!from || !ended || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0 || empty.ms < 0) {
            state.SkipWithError("a launched program did not start and quit cleanly");
            return;
        }
        quits.push_back(std::chrono::duration<double, std::milli>(end - *from).count());
        empties.push_back(empty.ms);
        QFile f(programLog());
        const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        filling += log.contains("Filling the text index stopped when asked to") && !log.contains("Store text index built");
        dumped += !QDir(updatedDataHome() + QStringLiteral("/Halvora/Dumps")).entryList({QStringLiteral("*_database-dump.md")}, QDir::Files).isEmpty();
        const QFileInfo wal(updatedStore() + QStringLiteral("-wal"));
        clean += !QFileInfo::exists(updatedStore() + QStringLiteral(".open")) && (!wal.exists() || wal.size() == 0);
        errors += int(log.count("[ERROR]"));
    }
    const double n = double(quits.size());
    state.counters["index_filling"] = filling / n;
    state.counters["dump_written"] = dumped / n;
    state.counters["clean_end"] = clean / n;
    state.counters["errors"] = errors;
    state.counters["quit_ms"] = median(quits);
    state.counters["quit_worst_ms"] = *std::max_element(quits.begin(), quits.end());
    state.counters["empty_window_quit_ms"] = median(empties);
    state.counters["goal_ms"] = 2000;
    reportAgainstAnchor(state, median(quits), 2000);
}
BENCHMARK(BM_QuitOfTheProgramOnTheFirstStartAfterTheUpdate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

static void BM_QuitDuringWelcomeCount(benchmark::State& state)
{
    // The library is made in a process of its own: this one starts no store.
    quitBench(state, QStringLiteral("count"),
        [] { return run(QCoreApplication::applicationFilePath(), {QStringLiteral("--make-library"), QStringLiteral("--meetings=%1").arg(meetings)}); });
}
BENCHMARK(BM_QuitDuringWelcomeCount)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--meetings=", 11) == 0) {
            meetings = std::max(1, std::atoi(argv[i] + 11));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The children share the parent's temporary home, and with it the data.
    std::optional<BenchHome> home;
    const bool child = argc > 1 && argv[1][0] == '-' && argv[1][1] == '-' && std::strncmp(argv[1], "--benchmark", 11) != 0;
    if (!child)
        home.emplace();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) {
        return showEmptyWindow(app);
    }
    if (argc > 1 && std::strcmp(argv[1], "--make-library") == 0)
        return makeLibrary() ? 0 : 1;
    if (argc > 1 && std::strncmp(argv[1], kChild, std::strlen(kChild)) == 0)
        return quitDuring(QString::fromLatin1(argv[1] + std::strlen(kChild)));
    return runBenchmarks(argc, argv);
}
