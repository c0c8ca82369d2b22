// Logging must never wait on disk, and text lookup must be a plain hash hit.
#include "BenchSupport.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

static void BM_LogInfo100k(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i)
            AppLogger::shared().info(QStringLiteral("Benchmark line"), QStringLiteral("Halvora/Bench"));
        state.PauseTiming();
        AppLogger::shared().flush();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogInfo100k)->Unit(benchmark::kMillisecond)->Iterations(3);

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
