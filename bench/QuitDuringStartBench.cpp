// The quit while a job's start waits for its answer, on the program itself
// under the end-to-end test's world (its X server, sound server and the fake
// backend on 127.0.0.1): a meeting whose transcription failed, "Erneut
// versuchen" clicked, its upload made and its start sent, the backend holding
// the start's answer; then "Beenden" from the menu, timed from the command to
// the process having ended. The quit waits a bounded while for the answer
// (the job it names would be paid and never fetched), then ends without it.
// Held against the same program's quit with nothing in flight (the anchor)
// and against the goal of two seconds.
// HALVORA_QUIT_RUNS sets the runs of each (default 5).
#include "BenchSupport.h"
#include "e2e/EndToEndWorld.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "services/cloud/CloudSessionFile.h"
#include "services/store/DatabaseService.h"
#include "support/HeldAnswer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <signal.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
constexpr char kMakeMeeting[] = "--make-meeting";
const QString kTitle = QStringLiteral("Kundentermin");

// The program's folders in the world's home, as the world hands them to it.
QProcessEnvironment homeEnvironment(EndToEndWorld& world)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = world.home();
    env.insert(u("HOME"), h);
    env.insert(u("XDG_CONFIG_HOME"), h + u("/.config"));
    env.insert(u("XDG_DATA_HOME"), h + u("/.local/share"));
    env.insert(u("XDG_STATE_HOME"), h + u("/.local/state"));
    env.insert(u("XDG_RUNTIME_DIR"), world.runtimeDir());
    env.insert(u("QT_QPA_PLATFORM"), u("offscreen"));
    return env;
}

// In a child under the world's home: the library holds one meeting whose
// transcription failed, over a recording of a minute; the user is signed in
// and past the first run's wizard and every one-time migration.
int makeMeeting(const QString& audio, const QString& access, const QString& refresh)
{
    // A library afresh for every launch: the one before holds the run it quit.
    for (const QString& suffix : {u(""), u("-wal"), u("-shm"), u(".open")})
        QFile::remove(DatabaseService::databaseURL() + suffix);
    if (DatabaseService::start())
        return 2;
    auto& db = DatabaseService::shared();
    auto t = db.createTranscription(kTitle, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, u("de"), false);
    t->setAudioURL(QUrl::fromLocalFile(audio));
    t->setDuration(60);
    t->setStatus(TranscriptionStatus::failed);
    t->setErrorMessage(u("Der Server ist gerade ausgelastet."));
    if (!db.save())
        return 3;
    DatabaseService::checkpoint();
    UserDefaults::standard().setBool(u("onboarding.completed"), true);
    markMigrationsDone();
    const bool signedIn = CloudSessionFile::write({{u("access_token"), access}, {u("refresh_token"), refresh},
        {u("email"), u("anna@example.com")}, {u("user_id"), u("user-7")}});
    return signedIn ? 0 : 4;
}

bool prepare(EndToEndWorld& world, const QString& audio)
{
    QProcess child;
    child.setProcessEnvironment(homeEnvironment(world));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        {QLatin1String(kMakeMeeting), audio, world.backend().accessToken(), world.backend().refreshToken()});
    return child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// The main window up and its start-up work over.
bool launch(EndToEndWorld& world)
{
    if (!world.launchApp() || !world.ui().waitFor([&] { return world.ui().visible(u("main")); }, 30000))
        return false;
    QThread::sleep(2);
    return true;
}

// "Beenden" from the menu, in ms to the process's end; negative when it did not end cleanly.
double timedQuit(EndToEndWorld& world)
{
    QElapsedTimer timer;
    timer.start();
    if (!world.quitApp())
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int runs()
{
    const int asked = qEnvironmentVariableIntValue("HALVORA_QUIT_RUNS");
    return asked > 0 ? asked : 5;
}
}

static void BM_QuitWhileAStartWaitsForItsAnswer(benchmark::State& state)
{
    EndToEndWorld world;
    if (!world.start()) {
        state.SkipWithError(qPrintable(world.error()));
        return;
    }
    FakeBackend& backend = world.backend();
    backend.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
    backend.setBalanceCents(5000);
    const QString audio = world.home() + u("/Aufnahmen/Kundentermin.m4a");
    QDir().mkpath(QFileInfo(audio).absolutePath());
    QProcess::execute(u("ffmpeg"), {u("-nostdin"), u("-v"), u("error"), u("-f"), u("lavfi"), u("-i"), u("sine=frequency=330:duration=60"),
                                       u("-y"), audio});
    std::vector<double> inFlight, idle;
    int started = 0;
    for (auto _ : state) {
        for (int run = 0; run < runs(); ++run) {
            // The anchor: the same program, the same library, nothing in flight.
            if (!prepare(world, audio) || !launch(world)) {
                state.SkipWithError("the program did not start over its library");
                return;
            }
            idle.push_back(timedQuit(world));

            if (!prepare(world, audio) || !launch(world)) {
                state.SkipWithError("the program did not start over its library");
                return;
            }
            HeldAnswer start(backend, u("/api/transcribe/start"), FakeBackend::Reply::json(QJsonObject {{u("job_id"), u("job-1")}}));
            UiDriverClient& ui = world.ui();
            const bool opened = ui.clickRowTitled(u("main/sidebarList"), u("Transkripte"))
                && ui.waitFor([&] { return !ui.rows(u("main/libraryList")).isEmpty(); }) && ui.clickRow(u("main/libraryList"), 0)
                && ui.clickWhenReady(u("main/retryButton"));
            const bool sent = opened && ui.waitFor([&] { return start.asked() > 0; }, 60000);
            started += sent;
            if (!sent) {
                state.SkipWithError(qPrintable(u("the start was not sent: ") + ui.lastError()));
                world.killApp();
                return;
            }
            inFlight.push_back(timedQuit(world));
        }
    }
    if (std::any_of(idle.begin(), idle.end(), [](double ms) { return ms < 0; })
        || std::any_of(inFlight.begin(), inFlight.end(), [](double ms) { return ms < 0; })) {
        state.SkipWithError("a quit did not end cleanly");
        return;
    }
    state.counters["quit_ms"] = median(inFlight);
    state.counters["quit_worst_ms"] = *std::max_element(inFlight.begin(), inFlight.end());
    state.counters["idle_quit_ms"] = median(idle);
    state.counters["quit_vs_idle"] = median(idle) > 0 ? median(inFlight) / median(idle) : 0;
    state.counters["goal_ms"] = 2000;
    state.counters["quit_vs_goal"] = median(inFlight) / 2000.0;
    state.counters["start_held"] = double(started) / double(inFlight.size());
    // The anchor is the quit with nothing in flight; the ratio says what
    // the wait for the start's answer adds to it.
    reportAgainstAnchor(state, median(inFlight), median(idle));
}
BENCHMARK(BM_QuitWhileAStartWaitsForItsAnswer)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    if (argc > 4 && std::strcmp(argv[1], kMakeMeeting) == 0) {
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(u("Halvora"));
        return makeMeeting(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]), QString::fromLatin1(argv[4]));
    }
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
