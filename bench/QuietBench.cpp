// The built program at rest, under its own X server and sound server (the
// end-to-end test's world), measured in processor clock ticks over a fixed
// window, which stays stable on a busy machine where wall times do not. Each
// figure stands beside its floor from the same run:
// - the main window open with nothing happening, against an empty Qt window
//   on the same X server (goal: at most 0.5 % of a core);
// - a recording with the recorder panel shown, against parec capturing the
//   same input at the same time (goal: at most 2 % and at most twice parec),
//   once from a sine source, which hands over large blocks, and once from a
//   microphone that delivers every 20 ms as sound cards do (a pipe source fed
//   in 20 ms writes);
// - the recording paused with the pause reminder shown (goal: at most 1 %),
//   against the same program at rest before the recording began: a pause
//   shows nothing new, so it should wake the main thread no more often than
//   a window at rest (goal: a ratio of at most 1.5).
// Beside each figure: how often each thread of the program woke up (its
// voluntary context switches per second), and what the X server and the
// desktop spent meanwhile.
// The desktop: a window manager and a panel with a system tray, as a user's
// session has them, when the machine has openbox and trayer
// (apt-get install openbox trayer); the tray is where the recording's icon
// pulses. Without them, or with HALVORA_QUIET_DESKTOP=bare, the bare X server.
// The first line printed names the set-up measured.
// HALVORA_QUIET_SECONDS sets the window (default 20).
//
// Repaints through shared memory (the program without the QT_XCB_NO_MITSHM it
// sets for itself) against the program as it is, in turns, 10 s windows,
// cores 6,7 without busy loops, machine load about 15; three runs each on the
// bare X server, two with the tray:
// - bare: a running recording 1.0 to 1.7 % from the sine source and 1.1 to
//   1.9 % from 20 ms blocks (ratio to parec 1.33 to 1.83), against 1.5 % and
//   1.7 % (ratio 1.21 to 1.31); the main thread waking 20 to 26 times a
//   second instead of 11.5 to 13.5, the xcb event thread 11 to 15 times;
//   idle and paused alike (0.0 to 0.3 %, the main thread 1.0 and 1.1);
// - with the tray: 20 ms blocks 1.0 % against parec's 0.5 and 0.4 % (ratio
//   2.0 and 2.5, over the goal), against 1.0 and 0.9 % (ratio 1.67 and
//   1.80); a pause, whose tray icon still pulses, wakes the main thread 10.0
//   to 10.7 times a second instead of 6.1, the xcb event thread 4 to 6 times.
// Either way parec from the sine source reads 0.0 to 0.2 % (two clock ticks
// in 10 s at most), so that ratio says nothing (7.5 to 15 where parec read
// anything above zero); and with the tray a pause wakes the main thread six
// times as often as the window at rest (goal 1.5): its icon pulses five
// frames a second. Shared memory stays off.
// Measured once more with 30 s windows (the tray, cores 4,5 without busy
// loops, load 2 to 7, two runs each in turns): a running recording from the
// sine source 1.17 % of a core both times through shared memory against 0.67
// and 0.70 % as the program is, the main thread waking 28.6 and 29.0 times a
// second against 12.0 and the xcb event thread 13 times; a pause 0.30 and
// 0.40 % against 0.23 and 0.27 %, the main thread 10.3 and 11.3 times against
// 6.0. Each pulse frame's round trip costs a running recording three fourths
// more, for every hour it runs; the library's first click would gain 20 to
// 50 ms once (AnswerBench's header).
#include "BenchSupport.h"
#include "e2e/EndToEndWorld.h"
#include "support/PacedPipe.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

QByteArray readProc(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// User and system time of a process so far, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    const QByteArray line = readProc(QStringLiteral("/proc/%1/stat").arg(pid));
    if (line.isEmpty())
        return -1;
    // The command name may hold blanks; the fields after it are fixed.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Voluntary context switches of each thread of a process so far: each one is
// a wake-up (the thread went to sleep and something woke it; a thread that
// was preempted is not counted, as that depends on the machine's load).
struct ThreadSwitches {
    QString name;
    qint64 switches = 0;
};
QMap<qint64, ThreadSwitches> threadSwitches(qint64 pid)
{
    QMap<qint64, ThreadSwitches> out;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSwitches t;
        t.name = QString::fromUtf8(readProc(base + u("/") + tid + u("/comm"))).trimmed();
        for (const QByteArray& line : readProc(base + u("/") + tid + u("/status")).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                t.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        out.insert(tid.toLongLong(), t);
    }
    return out;
}

int windowSeconds()
{
    const int s = qEnvironmentVariableIntValue("HALVORA_QUIET_SECONDS");
    return s > 0 ? s : 20;
}

// What one window measured: percent of one core for each process, and the
// wake-ups per second of each thread of the first one.
struct Window {
    QList<double> percent;
    QList<QPair<QString, double>> wakeups;
    double wakeupsOf(const QString& thread) const
    {
        double sum = 0;
        for (const auto& [name, perSecond] : wakeups)
            sum += name == thread ? perSecond : 0;
        return sum;
    }
};

// Processes around the program whose time is printed beside it: the X
// server and the desktop draw what the program sends them.
using Context = QList<QPair<QString, qint64>>;

// Measures the processes over the window. With HALVORA_QUIET_PERF_DIR set,
// the first process is sampled by perf meanwhile into <dir>/<name>.data, to
// see where the time goes.
Window measure(const QList<qint64>& pids, int seconds, const QString& name, const Context& context = {})
{
    QList<qint64> before;
    for (qint64 pid : pids)
        before << cpuTicks(pid);
    QList<qint64> contextBefore;
    for (const auto& [label, pid] : context)
        contextBefore << cpuTicks(pid);
    const QMap<qint64, ThreadSwitches> switchesBefore = threadSwitches(pids.value(0));
    const QString perfDir = qEnvironmentVariable("HALVORA_QUIET_PERF_DIR");
    if (perfDir.isEmpty()) {
        QThread::sleep(seconds);
    } else {
        QProcess::execute(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-g"),
            QStringLiteral("-p"), QString::number(pids.value(0)), QStringLiteral("-o"), perfDir + QLatin1Char('/') + name + QStringLiteral(".data"),
            QStringLiteral("--"), QStringLiteral("sleep"), QString::number(seconds)});
    }
    Window out;
    const double perSecond = double(sysconf(_SC_CLK_TCK));
    for (int i = 0; i < pids.size(); ++i) {
        const qint64 after = cpuTicks(pids[i]);
        out.percent << (before[i] < 0 || after < 0 ? -1 : 100.0 * double(after - before[i]) / (perSecond * seconds));
    }
    const QMap<qint64, ThreadSwitches> switchesAfter = threadSwitches(pids.value(0));
    for (auto it = switchesAfter.begin(); it != switchesAfter.end(); ++it) {
        // A thread that began within the window counts from its start.
        const qint64 from = switchesBefore.value(it.key()).switches;
        const double rate = double(it->switches - from) / seconds;
        // The main thread is the one whose id is the process's.
        const QString label = it.key() == pids.value(0) ? u("main") : it->name;
        if (rate >= 0.5)
            out.wakeups << qMakePair(label, rate);
    }
    std::printf("%s: %.2f %% of a core", qPrintable(name), out.percent.value(0));
    if (pids.size() > 1)
        std::printf(" (anchor %.2f %%, ratio %.2f)", out.percent.value(1),
            out.percent.value(1) > 0 ? out.percent.value(0) / out.percent.value(1) : 0.0);
    std::printf("; wake-ups per second:");
    for (const auto& [thread, rate] : out.wakeups)
        std::printf(" %s %.1f,", qPrintable(thread), rate);
    for (int i = 0; i < context.size(); ++i) {
        const qint64 after = cpuTicks(context[i].second);
        if (contextBefore[i] >= 0 && after >= 0)
            std::printf(" %s %.2f %%;", qPrintable(context[i].first), 100.0 * double(after - contextBefore[i]) / (perSecond * seconds));
    }
    std::printf("\n");
    std::fflush(stdout);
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

// Launches the program in the started world and waits for its main window.
bool startProgram(benchmark::State& state, EndToEndWorld& world)
{
    completeOnboarding(world.home());
    if (!world.launchApp()) {
        state.SkipWithError("the program did not start");
        return false;
    }
    UiDriverClient& ui = world.ui();
    if (!ui.waitFor([&] { return ui.visible(u("main")); }, 30000)) {
        state.SkipWithError("no main window");
        return false;
    }
    // Start-up work (store, session, recovery scan) is over by then.
    QThread::sleep(3);
    return true;
}

QProcessEnvironment worldEnvironment(EndToEndWorld& world)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u("DISPLAY"), world.display());
    env.insert(u("QT_QPA_PLATFORM"), u("xcb"));
    env.insert(u("PULSE_SERVER"), world.pulseServer());
    return env;
}

// Whether a Qt program on the world's X server sees a system tray, asked of
// this executable started as one (the program is run without a session bus,
// so it looks for the X tray as well).
bool traySeen(EndToEndWorld& world)
{
    QProcessEnvironment env = worldEnvironment(world);
    env.remove(u("DBUS_SESSION_BUS_ADDRESS"));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {u("--tray-available")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The window manager and the panel with the tray, on the world's X server.
class Desktop {
public:
    ~Desktop()
    {
        for (QProcess* p : {&panel_, &manager_}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

    // False when a desktop that the machine has did not come up.
    bool start(EndToEndWorld& world)
    {
        const QString openbox = QStandardPaths::findExecutable(u("openbox"));
        const QString trayer = QStandardPaths::findExecutable(u("trayer"));
        if (qEnvironmentVariable("HALVORA_QUIET_DESKTOP") == u("bare") || openbox.isEmpty() || trayer.isEmpty()) {
            name_ = u("bare Xvfb, no window manager, no tray");
            return true;
        }
        const QProcessEnvironment env = worldEnvironment(world);
        for (QProcess* p : {&manager_, &panel_}) {
            p->setProcessEnvironment(env);
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
        }
        manager_.start(openbox, {u("--sm-disable")});
        panel_.start(trayer, {u("--edge"), u("top"), u("--align"), u("right"), u("--widthtype"), u("request"),
                                 u("--height"), u("24"), u("--SetDockType"), u("true"), u("--SetPartialStrut"), u("true")});
        if (!manager_.waitForStarted(5000) || !panel_.waitForStarted(5000))
            return false;
        for (int i = 0; i < 20; ++i) {
            if (traySeen(world)) {
                name_ = u("Xvfb with openbox and trayer's system tray");
                return true;
            }
            QThread::msleep(250);
        }
        return false;
    }
    QString name() const { return name_; }
    Context context(EndToEndWorld& world) const
    {
        Context out {{u("X server"), world.xServerPid()}};
        if (panel_.state() == QProcess::Running)
            out << qMakePair(u("tray"), panel_.processId()) << qMakePair(u("window manager"), manager_.processId());
        return out;
    }

private:
    QProcess manager_;
    QProcess panel_;
    QString name_;
};

bool startDesktop(benchmark::State& state, EndToEndWorld& world, Desktop& desktop)
{
    if (!desktop.start(world)) {
        state.SkipWithError("the window manager or the tray did not come up");
        return false;
    }
    std::printf("set-up: %s\n", qPrintable(desktop.name()));
    std::fflush(stdout);
    return true;
}
}

static void BM_QuietAtRest(benchmark::State& state)
{
    const int seconds = windowSeconds();
    for (auto _ : state) {
        EndToEndWorld world;
        Desktop desktop;
        QTemporaryDir work;
        if (!world.start()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        if (!startDesktop(state, world, desktop))
            return;
        if (!world.playIntoRoom(longTone(work.path())) || !startProgram(state, world))
            return;
        const double idle = measure({world.appPid()}, seconds, u("idle"), desktop.context(world)).percent.value(0);

        QProcess empty;
        empty.setProcessEnvironment(worldEnvironment(world));
        empty.start(QCoreApplication::applicationFilePath(), {u("--empty-window")});
        empty.waitForStarted(5000);
        QThread::sleep(2);
        const double emptyWindow = measure({empty.processId()}, seconds, u("empty window")).percent.value(0);
        empty.kill();
        empty.waitForFinished(5000);
        world.stopPlaying();

        state.counters["idle_pct"] = idle;
        state.counters["idle_anchor_empty_window_pct"] = emptyWindow;
        state.counters["idle_goal_pct"] = 0.5;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_QuietAtRest)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Argument 0: the sine source; 1: the microphone delivering every 20 ms.
static void BM_QuietWhileRecording(benchmark::State& state)
{
    const int seconds = windowSeconds();
    const bool blocks = state.range(0) == 1;
    const QString source = blocks ? u("20 ms blocks") : u("sine");
    state.SetLabel(source.toStdString());
    for (auto _ : state) {
        EndToEndWorld world;
        Desktop desktop;
        if (!world.start()) {
            state.SkipWithError(qPrintable(world.error()));
            return;
        }
        if (!startDesktop(state, world, desktop))
            return;
        const QProcessEnvironment env = worldEnvironment(world);
        // A 330 Hz tone in 20 ms blocks, as a sound card delivers it.
        std::unique_ptr<PacedPipeWriter> room;
        if (blocks) {
            room = std::make_unique<PacedPipeWriter>(world.roomPipe(), 20, 330);
            if (!room->ok()) {
                state.SkipWithError("cannot feed the room's pipe");
                return;
            }
        } else {
            QProcess pactl;
            pactl.setProcessEnvironment(env);
            const auto run = [&](const QStringList& args) {
                pactl.start(u("pactl"), args);
                return pactl.waitForFinished(10000) && pactl.exitCode() == 0;
            };
            if (!run({u("load-module"), u("module-sine-source"), u("source_name=quiet_sine"), u("frequency=440"), u("rate=44100")})
                || !run({u("set-default-source"), u("quiet_sine")})) {
                state.SkipWithError("no sine source");
                return;
            }
        }
        if (!startProgram(state, world))
            return;
        const Window rest = measure({world.appPid()}, seconds, u("at rest before recording, ") + source, desktop.context(world));
        UiDriverClient& ui = world.ui();
        if (!ui.trigger(u("main"), u("newRecordingCommand")) || !ui.clickWhenReady(u("recorder-window/recordButton"))
            || !ui.waitFor([&] { return ui.visible(u("recorder-window/pauseButton")); })) {
            state.SkipWithError(qPrintable(u("the recording did not start: ") + ui.lastError()));
            return;
        }
        // parec on the same (default) input as the anchor, at the same time.
        QProcess parec;
        parec.setProcessEnvironment(env);
        parec.setStandardOutputFile(QProcess::nullDevice());
        parec.start(u("parec"), {u("--format=s16le"), u("--rate=44100"), u("--channels=2")});
        parec.waitForStarted(5000);
        QThread::sleep(2);
        const Window recording = measure({world.appPid(), parec.processId()}, seconds, u("recording, ") + source, desktop.context(world));
        parec.kill();
        parec.waitForFinished(5000);

        if (!ui.click(u("recorder-window/pauseButton")) || !ui.waitFor([&] { return ui.visible(u("PauseReminderWindow")); })) {
            state.SkipWithError("the recording did not pause");
            return;
        }
        QThread::sleep(1);
        const Window paused = measure({world.appPid()}, seconds, u("paused, ") + source, desktop.context(world));
        ui.click(u("PauseReminderWindow/resumeButton"));
        ui.click(u("recorder-window/stopButton"));

        const double anchor = recording.percent.value(1);
        state.counters["recording_pct"] = recording.percent.value(0);
        state.counters["recording_anchor_parec_pct"] = anchor;
        state.counters["recording_ratio"] = anchor > 0 ? recording.percent.value(0) / anchor : 0;
        state.counters["recording_goal_pct"] = 2;
        state.counters["recording_goal_ratio"] = 2;
        state.counters["recording_main_wakeups_per_s"] = recording.wakeupsOf(u("main"));
        state.counters["recording_capture_wakeups_per_s"] = recording.wakeupsOf(u("Recording"));
        state.counters["paused_pct"] = paused.percent.value(0);
        state.counters["paused_goal_pct"] = 1;
        state.counters["paused_main_wakeups_per_s"] = paused.wakeupsOf(u("main"));
        const double restWakeups = rest.wakeupsOf(u("main"));
        state.counters["paused_anchor_rest_pct"] = rest.percent.value(0);
        state.counters["paused_anchor_rest_main_wakeups_per_s"] = restWakeups;
        // Against at least one wake-up a second, so a window at rest that
        // sleeps outright does not make any wake-up an endless ratio.
        state.counters["paused_wakeups_ratio"] = paused.wakeupsOf(u("main")) / std::max(1.0, restWakeups);
        state.counters["paused_goal_ratio"] = 1.5;
        state.SetIterationTime(1);
    }
}
BENCHMARK(BM_QuietWhileRecording)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0) {
        QApplication app(argc, argv);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        return app.exec();
    }
    if (argc > 1 && std::strcmp(argv[1], "--tray-available") == 0) {
        QApplication app(argc, argv);
        return QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1;
    }
    // The room's feeder writes into a pipe whose reader may go first.
    signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
