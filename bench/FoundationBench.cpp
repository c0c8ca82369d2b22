// Logging must never wait on disk and stay within a few times a plain
// buffered file; text lookup must be a plain hash hit.
#include "BenchSupport.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include <benchmark/benchmark.h>

// 100 000 entries until flush() has returned, held against five times the
// same lines written through a plain buffered stream and synced once, as
// flush() syncs.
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
            for (int i = 0; i < kLines; ++i)
                std::fprintf(f, "[2026-01-01 12:00:00] [INFO] [Bench] %s\n", "Benchmark line");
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
    state.counters["plain_ms"] = anchorMs / double(state.iterations());
    reportAgainstAnchor(state, loggerMs / double(state.iterations()), 5 * anchorMs / double(state.iterations()));
}
BENCHMARK(BM_LogInfo100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
