// The whole road through the built program (the end-to-end test's first road,
// run as it is): the time it takes outside the waits it asks for (the
// recording, the backend answers the test holds back, the screenshots), held
// against 5 s, and the program's resident memory at the end, held against
// 150 MB. The test writes both figures to the file named by HALVORA_E2E_FIGURES.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void BM_WholeRoadOutsideDeliberateWaits(benchmark::State& state)
{
    const QString test = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/EndToEndTest");
    QTemporaryDir dir;
    const QString figures = dir.path() + QStringLiteral("/figures.json");
    double roadMs = 0, rssMb = 0;
    for (auto _ : state) {
        QFile::remove(figures);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVORA_E2E_FIGURES"), figures);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start(test, {QStringLiteral("--gtest_filter=EndToEndTest.RecordSaveTranscribeReviewExportAndStartAgain")});
        if (!run.waitForFinished(300000) || run.exitCode() != 0) {
            state.SkipWithError("the end-to-end road did not pass");
            return;
        }
        QFile f(figures);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the road wrote no figures");
            return;
        }
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        state.SetIterationTime(o.value(QStringLiteral("road_ms")).toDouble() / 1000.0);
        roadMs += o.value(QStringLiteral("road_ms")).toDouble();
        rssMb += o.value(QStringLiteral("rss_bytes")).toDouble() / (1024.0 * 1024.0);
    }
    const double n = double(std::max<qint64>(state.iterations(), 1));
    state.counters["rss_mb"] = rssMb / n;
    state.counters["rss_anchor_mb"] = 150;
    state.counters["rss_ratio"] = rssMb / n / 150;
    reportAgainstAnchor(state, roadMs / n, 5000);
}
BENCHMARK(BM_WholeRoadOutsideDeliberateWaits)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
