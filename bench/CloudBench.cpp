// A recording of 250 MB is streamed from disk to the signed upload address:
// the process's resident memory must grow by less than 20 MB meanwhile.
#include "BenchSupport.h"
#include "services/cloud/CloudAPIService.h"
#include "support/FakeBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// Resident and peak resident size from /proc, in kB.
long statusField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

void resetPeak()
{
    // Writing 5 to clear_refs resets VmHWM to the current resident size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

QString g_dir;

void upload(CloudAPIService& api, FakeBackend& fake, const QString& path)
{
    bool done = false;
    bool ok = false;
    api.startTranscription(fake.accessToken(), path, QStringLiteral("de"), std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, {}, nullptr, [&](CloudResult<TranscriptionStartResponse> r) {
            ok = r.ok();
            done = true;
        });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!ok)
        std::fprintf(stderr, "upload failed\n");
}
}

static void BM_Upload250MB(benchmark::State& state)
{
    FakeBackend fake;
    fake.setKeptBodyLimit(0); // the fake lives in this process: it must not hold the body either
    CloudAPIService api(fake.baseURL());

    const QString small = g_dir + QStringLiteral("/warmup.mp3");
    const QString big = g_dir + QStringLiteral("/meeting.mp3");
    {
        QFile f(small);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(64 * 1024, 'w'));
        QFile g(big);
        g.open(QIODevice::WriteOnly);
        const QByteArray chunk(1024 * 1024, 'a');
        for (int i = 0; i < 250; ++i)
            g.write(chunk);
    }
    upload(api, fake, small); // network threads and buffers exist before measuring

    long growthKb = 0;
    for (auto _ : state) {
        const long before = statusField("VmRSS");
        resetPeak();
        upload(api, fake, big);
        growthKb = std::max(growthKb, statusField("VmHWM") - before);
    }
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
    state.counters["under_20_MB"] = growthKb < 20 * 1024 ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * 250 * 1024 * 1024);
}
BENCHMARK(BM_Upload250MB)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    BenchHome home;
    g_dir = home.path();
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
