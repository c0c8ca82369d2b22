// Logging must never wait on disk and stay within twice a plain buffered
// file that formats the same timestamp; text lookup must be a plain hash hit.
#include "BenchSupport.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include <benchmark/benchmark.h>

// 100 000 entries until flush() has returned, held against the same lines
// written through a plain buffered stream that formats the local time of each
// line, synced once, as flush() syncs. The ratio is the logger's time over
// the stream's; the goal is at most 2.
static void BM_LogInfo100k(benchmark::State& state)
{
    constexpr int kLines = 100000;
    const QString message = QStringLiteral("Benchmark line");
    const QString source = QStringLiteral("Halvora/Bench");
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QStringLiteral("/halvora-bench-plain.log"));
    double anchorMs = 0, loggerMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (FILE* f = std::fopen(path.constData(), "w")) {
            for (int i = 0; i < kLines; ++i) {
                const time_t now = ::time(nullptr);
                struct tm local;
                localtime_r(&now, &local);
                char stamp[32];
                strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
                std::fprintf(f, "[%s] [INFO] [Bench] %s\n", stamp, "Benchmark line");
            }
            std::fflush(f);
            ::fsync(fileno(f));
            std::fclose(f);
        }
        anchorMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLines; ++i)
            AppLogger::shared().info(message, source);
        AppLogger::shared().flush();
        loggerMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    std::remove(path.constData());
    state.counters["goal_ratio"] = 2;
    reportAgainstAnchor(state, loggerMs / double(state.iterations()), anchorMs / double(state.iterations()));
}
BENCHMARK(BM_LogInfo100k)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->UseRealTime();

static void BM_Localized(benchmark::State& state)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    const QString key = QStringLiteral("Abbrechen");
    for (auto _ : state)
        benchmark::DoNotOptimize(localized(key));
}
BENCHMARK(BM_Localized);

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
