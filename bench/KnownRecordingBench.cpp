// The main thread's time for the question every import road asks at a
// pick, and again at its confirm: does a meeting hold this file's recording
// already? Over a library of 50 000 meetings, each with an audio file of its
// own (a copy of a library kept by StoreBench whose meetings were given
// files; its folder in HALVORA_BENCH_LIBRARY, as XDG_DATA_HOME), for a file
// no meeting holds, so every meeting is looked at.
//   BM_PickWholeOnTheMainThread: every meeting fetched and its file looked
//     up on the main thread (MeetingAudio::meetingsOfRecording on the path),
//     as the pick asked it before, and the confirm until it asked as the
//     pick does.
//   BM_PickMainThreadPart: what the main thread does now: the meetings'
//     ids and paths read as plain values, and the meetings found again by
//     id; the look at every file runs on the pool (not counted).
//   BM_PickWhileMeetingsWait: the question asked the old way in the first
//     seconds after a start, the meetings still waiting to be read: their
//     whole read comes with it (one iteration, a fresh start).
// Anchor: the plainest tool doing the whole work, a SELECT of the audio
// paths by SQLite and a stat of each.
#include "BenchSupport.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/audio/MeetingAudio.h"
#include "services/store/DatabaseService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace {
QString picked;

double anchorMs()
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    const QByteArray file = QFile::encodeName(DatabaseService::databaseURL());
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ZAUDIOURL FROM ZTRANSCRIPTION WHERE ZAUDIOURL IS NOT NULL", -1, &st, nullptr);
    int found = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const QString path = QUrl(QString::fromUtf8(text)).toLocalFile();
        struct stat s {};
        found += ::stat(QFile::encodeName(path).constData(), &s) == 0;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(found);
    return double(t.nsecsElapsed()) / 1e6;
}

void wholeOnTheMainThread(benchmark::State& state)
{
    DatabaseService::shared().modelContext().readWaitingRows();
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(MeetingAudio::meetingsOfRecording(picked));
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++runs;
    }
    state.counters["meetings"] = double(MeetingAudio::meetingFiles().size());
    reportAgainstAnchor(state, totalMs / runs, anchorMs());
}

void mainThreadPart(benchmark::State& state)
{
    DatabaseService::shared().modelContext().readWaitingRows();
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const QList<MeetingAudio::MeetingFile> files = MeetingAudio::meetingFiles();
        qint64 ns = t.nsecsElapsed();
        // Beside the window in the program.
        const MeetingAudio::RecordingCandidates found = MeetingAudio::recordingCandidates(picked, files);
        t.restart();
        benchmark::DoNotOptimize(MeetingAudio::meetingsOfRecording(found));
        ns += t.nsecsElapsed();
        totalMs += double(ns) / 1e6;
        ++runs;
    }
    reportAgainstAnchor(state, totalMs / runs, anchorMs());
}

void whileMeetingsWait(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 bar = ModelContext::setReadAfterOpeningFromRowsForTesting(1);
        DatabaseService::resetForTesting();
        const bool refused = DatabaseService::start().has_value();
        ModelContext::setReadAfterOpeningFromRowsForTesting(bar);
        if (refused || !MeetingAudio::meetingsWaitToBeRead()) {
            state.SkipWithError("the meetings did not wait to be read");
            return;
        }
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(MeetingAudio::meetingsOfRecording(picked));
        state.counters["main_thread_ms"] = double(t.nsecsElapsed()) / 1e6;
    }
    reportAgainstAnchor(state, state.counters["main_thread_ms"], anchorMs());
}
}

int main(int argc, char** argv)
{
    BenchHome home;
    const QByteArray library = qgetenv("HALVORA_BENCH_LIBRARY");
    if (library.isEmpty()) {
        std::fputs("HALVORA_BENCH_LIBRARY names a copy of a library whose meetings have audio files\n", stderr);
        return 2;
    }
    setenv("XDG_DATA_HOME", library.constData(), 1);
    QCoreApplication app(argc, argv);
    picked = home.path() + QStringLiteral("/Neue Aufnahme Müller.m4a");
    QFile out(picked);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(256 * 1024, 'a')) <= 0)
        return 2;
    out.close();
    benchmark::RegisterBenchmark("BM_PickWholeOnTheMainThread", wholeOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_PickMainThreadPart", mainThreadPart)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("BM_PickWhileMeetingsWait", whileMeetingsWait)->Unit(benchmark::kMillisecond)->Iterations(1);
    return runBenchmarks(argc, argv);
}
