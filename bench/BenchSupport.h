#pragma once

// What every benchmark's main() shares: a private temporary home, so a run
// never reads or writes the user's own files, and running the selected
// benchmarks.
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QApplication>
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QLatin1String>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// The anchor a main window is held against: an empty window of its size,
// which says "main window shown" once it is on screen, as the program does,
// and quits.
inline int showEmptyWindow(QApplication& app)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QTimer::singleShot(0, &app, [&app] {
        std::fputs("main window shown\n", stdout);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

// HOME and the XDG state, config and data folders point into a temporary
// folder for as long as this object lives. Create it before the application
// object, so the program's paths are resolved against it.
class BenchHome {
public:
    BenchHome()
    {
        const QByteArray h = dir_.path().toUtf8();
        setenv("HOME", h.constData(), 1);
        setenv("XDG_STATE_HOME", (h + "/state").constData(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/config").constData(), 1);
        setenv("XDG_DATA_HOME", (h + "/data").constData(), 1);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The settings of someone who has used the program for a while: every
// one-time migration of the store and of the settings is done. A library
// kept by StoreBench is measured as such a user meets it, not as a first
// start after an update.
inline void markMigrationsDone()
{
    for (const char* k : {"migration.attendeesLegacyHarvestV1", "migration.profileFieldsV30", "migration.speakerMappingUserLockedV3P13",
             "migration.reviewItemsV1", "migration.speakerAttributionV1", "migration.aiContextV1", "migration.attendeesV2",
             "migration.attendeesRepairV1", "migration.processedAtV1", "migration.cloudJobIdV1", "migration.settingsTakeoverV1"})
        UserDefaults::standard().setBool(QLatin1String(k), true);
    UserDefaults::standard().sync();
}

// Sets the figure a benchmark is held against and how the measured time per
// iteration compares with it (below 1: within the target), so every run
// prints both next to the time.
// Drops what the update added to a library's file (the covering and text
// indexes with their tables and triggers), so a bench starts from the
// layout users had before it; false when a drop fails.
inline bool dropTheUpdatesIndexes(SqliteDatabase& db)
{
    QStringList drops;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT type, name FROM sqlite_master WHERE (type = 'trigger' AND name LIKE '%\\_TEXT\\_%' ESCAPE '\\') "
                                                   "OR (type = 'index' AND name LIKE '%\\_NARROW' ESCAPE '\\') "
                                                   "OR (type = 'table' AND (name LIKE '%SEARCH' OR name LIKE '%TEXTINFO' OR name = 'Z_TEXTINDEXBUILD'))"));
    while (st.step())
        drops << QStringLiteral("DROP %1 IF EXISTS %2").arg(st.columnText(0).toUpper(), SqliteDatabase::quoteIdentifier(st.columnText(1)));
    st = SqliteStatement();
    for (const QString& d : drops)
        if (!db.exec(d))
            return false;
    return true;
}

inline void reportAgainstAnchor(benchmark::State& state, double measuredMs, double anchorMs)
{
    state.counters["anchor_ms"] = anchorMs;
    state.counters["ratio"] = anchorMs > 0 ? measuredMs / anchorMs : 0;
}

// The plainest tool doing a sound file's work: ffmpeg decoding the sound of
// each file in turn and throwing it away. Milliseconds, the whole run.
inline double ffmpegDecodeMs(const QStringList& files)
{
    QElapsedTimer t;
    t.start();
    for (const QString& file : files)
        QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
            file, QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    return double(t.nsecsElapsed()) / 1e6;
}

// Moves a file's modification time on by a second, so that nothing
// remembered of the file (its length, its check) counts for the next run.
inline void touchForward(const QString& path, QDateTime& stamp)
{
    stamp = stamp.addSecs(1);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

inline std::vector<pid_t> busyLoops;

// One loop per core this process may run on, each held to its core, ended
// with this process.
inline void startBusyLoops()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            for (volatile unsigned long spin = 0;; spin = spin + 1) { }
        }
        if (pid > 0)
            busyLoops.push_back(pid);
    }
}

inline void stopBusyLoops()
{
    for (pid_t pid : busyLoops) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    busyLoops.clear();
}

// Runs the benchmarks the command line selects.
inline int runBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
