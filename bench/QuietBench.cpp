// The built program at rest, under its own X server and sound server (the
// end-to-end test's world), measured in processor clock ticks over a fixed
// window, which stays stable on a busy machine where wall times do not. Each
// figure stands beside its floor from the same run:
// - the main window open with nothing happening, against an empty Qt window
//   on the same X server (goal: at most 0.5 % of a core);
// - a recording with the recorder panel shown, against parec capturing the
//   same input at the same time (goal: at most 2 %);
// - the recording paused with the pause reminder shown (goal: at most 1 %).
// HALVORA_QUIET_SECONDS sets the window (default 20).
#include "BenchSupport.h"
#include "e2e/EndToEndWorld.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstring>
#include <unistd.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// User and system time of a process so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // The command name may hold blanks; the fields after it are fixed.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

int windowSeconds()
{
    const int s = qEnvironmentVariableIntValue("HALVORA_QUIET_SECONDS");
    return s > 0 ? s : 20;
}

// Percent of one core each process used over the window. With
// HALVORA_QUIET_PERF_DIR set, the first process is sampled by perf meanwhile
// into <dir>/<name>.data, to see where the time goes.
QList<double> percentOfCore(const QList<qint64>& pids, int seconds, const QString& name)
{
    QList<qint64> before;
    for (qint64 pid : pids)
        before << cpuTicks(pid);
    const QString perfDir = qEnvironmentVariable("HALVORA_QUIET_PERF_DIR");
    if (perfDir.isEmpty()) {
        QThread::sleep(seconds);
    } else {
        QProcess::execute(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-g"),
            QStringLiteral("-p"), QString::number(pids.value(0)), QStringLiteral("-o"), perfDir + QLatin1Char('/') + name + QStringLiteral(".data"),
            QStringLiteral("--"), QStringLiteral("sleep"), QString::number(seconds)});
    }
    QList<double> out;
    const double perSecond = double(sysconf(_SC_CLK_TCK));
    for (int i = 0; i < pids.size(); ++i) {
        const qint64 after = cpuTicks(pids[i]);
        out << (before[i] < 0 || after < 0 ? -1 : 100.0 * double(after - before[i]) / (perSecond * seconds));
    }
    return out;
}

void completeOnboarding(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/.config/Halvora"));
    QFile conf(home + QStringLiteral("/.config/Halvora/Halvora.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("[General]\nonboarding.completed=true\n");
}

QString longTone(const QString& dir)
{
    const QString path = dir + QStringLiteral("/tone.wav");
    QProcess::execute(u("ffmpeg"), {u("-nostdin"), u("-v"), u("error"), u("-f"), u("lavfi"), u("-i"),
                                       u("sine=frequency=330:duration=600"), u("-ac"), u("2"), u("-y"), path});
    return path;
}
}

static void BM_QuietAtRest(benchmark::State& state)
{
    const int seconds = windowSeconds();
    for (auto _ : state) {
        EndToEndWorld world;
        if (!world.start()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        completeOnboarding(world.home());
        QTemporaryDir work;
        if (!world.playIntoRoom(longTone(work.path())) || !world.launchApp()) {
            state.SkipWithError("the program did not start");
            return;
        }
        UiDriverClient& ui = world.ui();
        if (!ui.waitFor([&] { return ui.visible(u("main")); }, 30000)) {
            state.SkipWithError("no main window");
            return;
        }
        // Start-up work (store, session, recovery scan) is over by then.
        QThread::sleep(3);
        const double idle = percentOfCore({world.appPid()}, seconds, u("idle")).value(0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u("DISPLAY"), world.display());
        env.insert(u("QT_QPA_PLATFORM"), u("xcb"));
        QProcess empty;
        empty.setProcessEnvironment(env);
        empty.start(QCoreApplication::applicationFilePath(), {u("--empty-window")});
        empty.waitForStarted(5000);
        QThread::sleep(2);
        const double emptyWindow = percentOfCore({empty.processId()}, seconds, u("empty")).value(0);
        empty.kill();
        empty.waitForFinished(5000);

        if (!ui.trigger(u("main"), u("newRecordingCommand")) || !ui.clickWhenReady(u("recorder-window/recordButton"))
            || !ui.waitFor([&] { return ui.visible(u("recorder-window/pauseButton")); })) {
            state.SkipWithError(qPrintable(u("the recording did not start: ") + ui.lastError()));
            return;
        }
        env.insert(u("PULSE_SERVER"), world.pulseServer());
        QProcess parec;
        parec.setProcessEnvironment(env);
        parec.setStandardOutputFile(QProcess::nullDevice());
        parec.start(u("parec"), {u("--format=s16le"), u("--rate=44100"), u("--channels=2")});
        parec.waitForStarted(5000);
        QThread::sleep(2);
        const QList<double> recording = percentOfCore({world.appPid(), parec.processId()}, seconds, u("recording"));
        parec.kill();
        parec.waitForFinished(5000);

        if (!ui.click(u("recorder-window/pauseButton")) || !ui.waitFor([&] { return ui.visible(u("PauseReminderWindow")); })) {
            state.SkipWithError("the recording did not pause");
            return;
        }
        QThread::sleep(1);
        const double paused = percentOfCore({world.appPid()}, seconds, u("paused")).value(0);
        ui.click(u("PauseReminderWindow/resumeButton"));
        ui.click(u("recorder-window/stopButton"));
        world.stopPlaying();

        state.counters["idle_pct"] = idle;
        state.counters["idle_anchor_empty_window_pct"] = emptyWindow;
        state.counters["idle_goal_pct"] = 0.5;
        state.counters["recording_pct"] = recording.value(0);
        state.counters["recording_anchor_parec_pct"] = recording.value(1);
        state.counters["recording_goal_pct"] = 2;
        state.counters["paused_pct"] = paused;
        state.counters["paused_goal_pct"] = 1;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_QuietAtRest)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
