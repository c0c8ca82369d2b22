// Cold start: from starting the program to its main window being shown, with
// an empty library. The launched program quits itself once the window is up.
#include "BenchSupport.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdlib>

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

int main(int argc, char** argv)
{
    BenchHome home;
    setenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8().constData(), 1);
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCoreApplication app(argc, argv);
    // Past the first-run wizard: the main screen over an empty library.
    UserDefaults::standard().setBool(QStringLiteral("onboarding.completed"), true);
    UserDefaults::standard().sync();
    return runBenchmarks(argc, argv);
}
