// The import check of files a player may not meet as they are, each held
// against a plain ffmpeg decode of the same sound to nowhere (the anchor):
// - a phone video under ".m4a" (a picture and AAC sound): its sound is
//   copied without decoding, so the check is to stay well below a decode;
// - a screen recording with two AAC tracks (the system's sound, the
//   microphone): both are decoded, mixed and encoded anew;
// - Ogg files joined with `cat`, five chains of other rates: read chain by
//   chain and encoded anew (the anchor decodes each part on its own);
// - an interview as AAC in Matroska, the converter's road (".mka"): its
//   sound is copied into an ".m4a" without decoding, and the door's check
//   follows (to stay within 1.5 times the decode).
// Speech-like noise (pink noise in syllable-long bursts, 48 kHz stereo),
// an hour by default (HALVORA_BENCH_COPY_MINUTES), made as ten minutes
// joined by a stream copy so making the files costs little more than
// encoding ten minutes. HALVORA_BENCH_COPY_FILES limits the files
// ("phone,tracks,chains,mka").
#include "BenchSupport.h"
#include "services/audio/AudioImportCheck.h"
#include "services/audio/MP3ConverterService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {
int minutes() { return std::max(10, qEnvironmentVariableIntValue("HALVORA_BENCH_COPY_MINUTES") > 0 ? qEnvironmentVariableIntValue("HALVORA_BENCH_COPY_MINUTES") : 60); }

bool run(const QStringList& args, int timeoutMs = 1800000)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("ffmpeg"), QStringList {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString speech(double seconds, int hz = 48000)
{
    return QStringLiteral("anoisesrc=d=%1:c=pink:r=%2:a=0.25,tremolo=f=4:d=0.9").arg(seconds).arg(hz);
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString at(const QString& name) { return QDir(folder().path()).filePath(name); }

// `part` joined to `minutes()` by a stream copy, as `whole`.
bool joined(const QString& part, const QString& whole)
{
    QFile list(at(QStringLiteral("list.txt")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (int i = 0; i < minutes() / 10; ++i)
        list.write("file '" + part.toUtf8() + "'\n");
    list.close();
    const bool ok = run({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"),
        list.fileName(), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"), whole});
    QFile::remove(part);
    return ok;
}

QString phoneVideo()
{
    const QString whole = at(QStringLiteral("Telefonvideo Workshop.m4a"));
    if (QFileInfo::exists(whole))
        return whole;
    const QString part = at(QStringLiteral("phone-part.mp4"));
    if (!run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=d=600:s=160x120:r=2"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), speech(600), QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"),
            QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"), part}))
        return {};
    return joined(part, whole) ? whole : QString();
}

QString twoTracks()
{
    const QString whole = at(QStringLiteral("Bildschirmaufnahme zwei Spuren.m4a"));
    if (QFileInfo::exists(whole))
        return whole;
    const QString part = at(QStringLiteral("tracks-part.m4a"));
    if (!run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), speech(600), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), speech(600, 44100), QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
            QStringLiteral("-ac:a:0"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
            QStringLiteral("96k"), part}))
        return {};
    return joined(part, whole) ? whole : QString();
}

QString interviewMka()
{
    const QString whole = at(QStringLiteral("Interview Müller.mka"));
    if (QFileInfo::exists(whole))
        return whole;
    const QString part = at(QStringLiteral("interview-part.mka"));
    if (!run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), speech(600), QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"), part}))
        return {};
    return joined(part, whole) ? whole : QString();
}

QStringList& chainParts()
{
    static QStringList parts;
    return parts;
}

QString joinedOgg()
{
    const QString whole = at(QStringLiteral("Zusammengefügt.ogg"));
    if (QFileInfo::exists(whole))
        return whole;
    QFile out(whole);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    const int rates[] = {48000, 44100, 32000, 44100, 48000};
    for (int i = 0; i < 5; ++i) {
        const QString part = at(QStringLiteral("chain-%1.ogg").arg(i));
        if (!run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), speech(minutes() * 60.0 / 5, rates[i]),
                QStringLiteral("-c:a"), QStringLiteral("libvorbis"), QStringLiteral("-q:a"), QStringLiteral("3"), part}))
            return {};
        QFile in(part);
        if (!in.open(QIODevice::ReadOnly))
            return {};
        out.write(in.readAll());
        chainParts() << part;
    }
    return whole;
}

double decodeMs(const QStringList& files)
{
    std::vector<double> times;
    for (int i = 0; i < 3; ++i)
        times.push_back(ffmpegDecodeMs(files));
    std::sort(times.begin(), times.end());
    return times[1];
}

void check(benchmark::State& state, const std::function<QString()>& make, const std::function<QStringList(const QString&)>& anchorFiles)
{
    const QString path = make();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg cannot make the file here");
        return;
    }
    const double anchor = decodeMs(anchorFiles(path));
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
        if (m.rejection)
            state.SkipWithError(m.rejection->detail.toStdString().c_str());
        state.PauseTiming();
        AudioImportCheck::dropCopy(m, path);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["seconds"] = seconds;
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    reportAgainstAnchor(state, runs ? totalMs / double(runs) : 0, anchor);
}

// The converter's road of a file the import takes only through it: the
// copy, waited for on an event loop as the import waits for it, and the
// check the import's door makes of the copy before the form. A stream copy
// is to read the file once: its check reads the copy's packets, not the
// source again, and the door's check reads nothing of the copy again.
void convert(benchmark::State& state)
{
    const QString path = interviewMka();
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg cannot make the file here");
        return;
    }
    const double anchor = decodeMs({path});
    const MP3ConverterService converter;
    double totalMs = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QEventLoop loop;
        std::optional<QString> copy;
        converter.convertToStandardFormat(path, [&](std::optional<QString> made, std::optional<ConverterError>) {
            copy = std::move(made);
            loop.quit();
        });
        loop.exec();
        const AudioImportCheck::Measurement checked = copy ? AudioImportCheck::measure(*copy) : AudioImportCheck::Measurement {};
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++runs;
        if (!copy || checked.rejection) {
            state.SkipWithError("the converter made no copy the door takes");
            return;
        }
        state.PauseTiming();
        QDir(QFileInfo(*copy).absolutePath()).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    reportAgainstAnchor(state, runs ? totalMs / double(runs) : 0, anchor);
}
}

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    const QStringList only = qEnvironmentVariable("HALVORA_BENCH_COPY_FILES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QString::fromLatin1(name)); };
    const auto itself = [](const QString& path) { return QStringList {path}; };
    if (wanted("phone"))
        benchmark::RegisterBenchmark("BM_CopyPhoneVideo", [&](benchmark::State& s) { check(s, phoneVideo, itself); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    if (wanted("tracks"))
        benchmark::RegisterBenchmark("BM_MixTwoTracks", [&](benchmark::State& s) { check(s, twoTracks, itself); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    if (wanted("chains"))
        benchmark::RegisterBenchmark("BM_JoinFiveOggChains", [&](benchmark::State& s) {
            check(s, joinedOgg, [](const QString&) { return chainParts(); });
        })->Unit(benchmark::kMillisecond)->Iterations(1);
    if (wanted("mka"))
        benchmark::RegisterBenchmark("BM_ConvertMatroskaInterview", convert)->Unit(benchmark::kMillisecond)->Iterations(3);
    return runBenchmarks(argc, argv);
}
