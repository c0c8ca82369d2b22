// The dump of a whole library as the quit writes it, in process and step by
// step: the store read from its file (DumpSnapshot::readStore), its text
// built (DumpSnapshot::text) and written as the quit writes it (journaled,
// into a folder of the run's own). All three together are held against the
// quit's wait for its work (QuitSequence::workBoundMs): a dump not on disk
// by then is left out, and the quit keeps the last whole one.
// "--library=DIR": a data folder written by `StoreBench --keep-store=DIR
// --meetings=N --benchmark_filter=none` (read, never written; copy it all
// the same if something else may write it meanwhile). "--busy" runs a busy
// loop on each core this process may use (`taskset -c 4,5`).
//
// Measured on two cores (taskset -c 4,5, machine load 5 to 12), medians of
// five runs. 12 000 meetings, before: 121 ms without busy loops (read 27,
// text 74, write 14), 362 ms with them (134, 199, 28); after: 51 and 59 ms
// without (read 25 to 28, text 15, write 10), 116 ms with them (71, 32,
// 23). 50 000 meetings, after: 227 ms without (read 122, text 61, write
// 38), 595 ms with them (319, 154, 113; the worst 677 ms, ratio 0.45 of the
// bound). Before, sampled: each date asked the system for its zone's file
// anew (a stat of /etc/localtime per meeting, most of the text's time), then
// went through QDateTime's pattern; every cell was searched six times for
// what it must not hold, each row built apart and copied into the text as
// it grew; the rows read were moved whole to be sorted.
#include "BenchSupport.h"
#include "app/QuitSequence.h"
#include "platform/WritableOwnFile.h"
#include "services/store/DumpSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
QString library;

double msOf(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
}

static void BM_DumpOfTheWholeLibrary(benchmark::State& state)
{
    const QString store = QDir(library).filePath(QStringLiteral("Halvora/Halvora.store"));
    QTemporaryDir folder;
    std::vector<double> reads, texts, writes, totals;
    qint64 meetings = 0, bytes = 0;
    for (auto _ : state) {
        DumpSnapshot snapshot;
        snapshot.now = QDateTime::currentDateTime();
        snapshot.home = QDir::homePath();
        QElapsedTimer t;
        t.start();
        if (const auto why = snapshot.readStore(store)) {
            state.SkipWithError(qPrintable(*why));
            return;
        }
        const double read = msOf(t);
        const QString text = snapshot.text();
        const double built = msOf(t);
        const QByteArray utf8 = text.toUtf8();
        if (const int failure = WritableOwnFile::replaceFile(QDir(folder.path()).filePath(QStringLiteral("dump.md")), utf8,
                WritableOwnFile::Replacement {.journaled = true})) {
            state.SkipWithError(std::strerror(failure));
            return;
        }
        const double total = msOf(t);
        reads.push_back(read);
        texts.push_back(built - read);
        writes.push_back(total - built);
        totals.push_back(total);
        meetings = qint64(snapshot.meetings.size());
        bytes = utf8.size();
    }
    state.counters["meetings"] = double(meetings);
    state.counters["bytes"] = double(bytes);
    state.counters["read_ms"] = median(reads);
    state.counters["text_ms"] = median(texts);
    state.counters["write_ms"] = median(writes);
    state.counters["total_ms"] = median(totals);
    state.counters["total_worst_ms"] = *std::max_element(totals.begin(), totals.end());
    reportAgainstAnchor(state, *std::max_element(totals.begin(), totals.end()), QuitSequence::workBoundMs);
}
BENCHMARK(BM_DumpOfTheWholeLibrary)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    bool busy = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--library=", 10) == 0)
            library = QString::fromLocal8Bit(argv[i] + 10);
        else if (std::strcmp(argv[i], "--busy") == 0)
            busy = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (library.isEmpty()) {
        std::fputs("DumpBench --library=DIR [--busy]: DIR a data folder of StoreBench --keep-store\n", stderr);
        return 2;
    }
    if (busy)
        startBusyLoops();
    QCoreApplication app(argc, argv);
    const int rc = runBenchmarks(argc, argv);
    stopBusyLoops();
    return rc;
}
