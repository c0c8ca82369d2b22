// The import check of a two-hour recording of each kind the import takes: it
// reads how far the file's packets reach (a stream copy, no decoding) and is
// held against ffprobe reading the length from the header alone (the anchor).
// The files are made here by ffmpeg from speech-like noise (pink noise in
// syllable-long bursts, 16 kHz mono): the lossy kinds as ten minutes joined
// twelve times by a stream copy, so making them costs little more than
// encoding ten minutes; the cheap ones written whole.
// HALVORA_BENCH_IMPORT_KINDS limits the kinds ("m4a,flac").
#include "BenchSupport.h"
#include "services/audio/AudioFileKinds.h"
#include "services/audio/AudioImportCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {
struct Kind {
    const char* extension;
    QStringList encode; // ffmpeg's output options
    // Written whole: cheap to encode, and a FLAC joined by a copy would
    // number its frames from zero twelve times over.
    bool whole = false;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list {
        {"mp3", {"-b:a", "64k"}},
        {"m4a", {"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"}},
        {"wav", {}, true},
        {"flac", {}, true},
        {"ogg", {"-c:a", "libvorbis"}},
        {"opus", {"-c:a", "libopus", "-b:a", "32k"}},
        {"aac", {"-c:a", "aac", "-b:a", "64k"}},
        {"aiff", {}, true},
        {"caf", {}, true},
        {"wma", {"-c:a", "wmav2", "-b:a", "64k"}},
        {"mka", {"-c:a", "aac", "-b:a", "64k"}},
        {"ac3", {"-b:a", "96k"}},
        {"mp2", {"-b:a", "64k"}},
        {"au", {}, true},
        {"wv", {}, true},
    };
    return list;
}

bool run(const QString& program, const QStringList& args, int timeoutMs = 600000)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Two hours of the kind, or nothing when ffmpeg cannot write it here.
QString makeTwoHours(const QDir& dir, const Kind& kind)
{
    const QString ext = QString::fromLatin1(kind.extension);
    const QString part = dir.filePath(QStringLiteral("part.") + ext);
    const QString whole = dir.filePath(QStringLiteral("Workshop zwei Stunden.") + ext);
    if (QFileInfo::exists(whole))
        return whole;
    QStringList args {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("anoisesrc=d=%1:c=pink:r=16000:a=0.25,tremolo=f=4:d=0.9").arg(kind.whole ? 7200 : 600),
        QStringLiteral("-ac"), QStringLiteral("1")};
    args << kind.encode << (kind.whole ? whole : part);
    if (!run(QStringLiteral("ffmpeg"), args))
        return {};
    if (kind.whole)
        return whole;
    QFile list(dir.filePath(QStringLiteral("list.txt")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    for (int i = 0; i < 12; ++i)
        list.write("file '" + QFileInfo(part).fileName().toUtf8() + "'\n");
    list.close();
    QStringList join {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
        QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"),
        list.fileName(), QStringLiteral("-c"), QStringLiteral("copy")};
    if (ext == QLatin1String("m4a"))
        join << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    join << whole;
    const bool joined = run(QStringLiteral("ffmpeg"), join);
    QFile::remove(part);
    return joined ? whole : QString();
}

double ffprobeHeaderMs(const QString& path)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        run(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                           QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                                           QStringLiteral("file:") + path});
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[1];
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void checkOneKind(benchmark::State& state, const Kind& kind)
{
    const QString path = makeTwoHours(QDir(folder().path()), kind);
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg cannot write this kind here");
        return;
    }
    const double anchor = ffprobeHeaderMs(path);
    double totalMs = 0;
    double seconds = 0;
    qint64 runs = 0;
    QDateTime stamp = QFileInfo(path).lastModified();
    for (auto _ : state) {
        state.PauseTiming();
        touchForward(path, stamp);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const AudioImportCheck::Measurement m = AudioImportCheck::measure(path);
        totalMs += double(t.nsecsElapsed()) / 1e6;
        seconds = m.seconds;
        ++runs;
        benchmark::DoNotOptimize(m);
    }
    state.counters["seconds"] = seconds;
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    reportAgainstAnchor(state, runs ? totalMs / double(runs) : 0, anchor);
}
}

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    const QStringList only = qEnvironmentVariable("HALVORA_BENCH_IMPORT_KINDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const Kind& kind : kinds()) {
        const QString ext = QString::fromLatin1(kind.extension);
        // Only kinds the import takes, and only those asked for.
        if (!AudioFileKinds::extensions().contains(ext) || (!only.isEmpty() && !only.contains(ext)))
            continue;
        benchmark::RegisterBenchmark((std::string("BM_ImportCheckTwoHours/") + kind.extension).c_str(),
            [&kind](benchmark::State& state) { checkOneKind(state, kind); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    return runBenchmarks(argc, argv);
}
