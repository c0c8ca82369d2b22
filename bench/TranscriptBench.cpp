// A three-hour workshop in the transcript tab: 3 000 utterances. Opening the
// tab until its rows are painted, and one playback tick (finding the spoken
// utterance, moving the highlight, repainting the rows involved). Each prints
// its anchor and the measured ratio to it (below 1 is within the anchor).
#include "BenchSupport.h"
#include "app/AppState.h"
#include "models/Transcription.h"
#include "presentation/TranscriptEditorViewModel.h"
#include "presentation/UtteranceTracker.h"
#include "services/store/DatabaseService.h"
#include "views/mainwindow/transcription/TranscriptEditorView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// At 3.6 s per utterance this makes 3000 * 3.6 = 10800 s, exactly three hours.
constexpr int kUtterances = 3000;
constexpr double kOpenAnchorMs = 100;
constexpr double kTickAnchorMs = 1;

// Borrowed pointer to the AppState local to main, set before the benchmarks run and cleared after,
// since registered benchmark functions receive only their benchmark::State.
AppState* appState = nullptr;
std::shared_ptr<Transcription> workshop;

void makeWorkshop()
{
    workshop = DatabaseService::shared().createTranscription(QStringLiteral("Workshop"), QDateTime::currentDateTimeUtc(),
        nullptr, std::nullopt, QStringLiteral("de"), false);
    QList<Utterance> list;
    // Speakers cycle through A to D. Each utterance lasts 3.2 s and is followed by a 0.4 s gap:
    // number 1 spans 3.6 to 6.8 and number 2 starts at 7.2.
    for (int i = 0; i < kUtterances; ++i)
        list.append(Utterance(QString(QChar(u'A' + i % 4)),
            QStringLiteral("Beitrag %1 im Workshop, mit so viel Inhalt, dass er bei normaler Breite über mehr als eine "
                           "Zeile läuft und umbrochen werden muss.")
                .arg(i),
            i * 3.6, i * 3.6 + 3.2));
    workshop->setUtterances(list);
    workshop->setDuration(kUtterances * 3.6);
    DatabaseService::shared().save();
}

// Expects the sum over all iterations, so call it after the loop. 500 ms over 10 iterations
// against an anchor of 100 gives ms = 50 and ratio = 0.5.
void report(benchmark::State& state, double totalMs, double anchorMs)
{
    const double perIteration = totalMs / double(state.iterations());
    state.counters["anchor_ms"] = anchorMs;
    state.counters["ms"] = perIteration;
    state.counters["ratio"] = perIteration / anchorMs;
}
}

static void BM_OpenTranscriptTab3000(benchmark::State& state)
{
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto view = std::make_unique<TranscriptEditorView>(workshop, *appState, false, false);
        view->resize(900, 700);
        view->show();
        // Painted once: the first rows are on screen.
        benchmark::DoNotOptimize(view->grab());
        totalMs += double(timer.nsecsElapsed()) / 1e6;
        // Destroying the view and draining its leftover events stays out of both the library's
        // timing and totalMs, which was added up just before.
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, totalMs, kOpenAnchorMs);
}
BENCHMARK(BM_OpenTranscriptTab3000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

static void BM_PlaybackTick3000(benchmark::State& state)
{
    TranscriptEditorView view(workshop, *appState, false, false);
    view.resize(900, 700);
    view.show();
    // The rows beyond the first screen are laid out between events; let that end.
    for (int i = 0; i < 200; ++i)
        QApplication::processEvents();
    // The model is found among the view's child objects, so the pointer is good only while the
    // view lives.
    auto* model = view.findChild<TranscriptEditorViewModel*>();
    const QList<Utterance>& list = model->cachedUtterances();
    PlaybackHighlightState& highlight = model->audioPlayer().highlightState();
    UtteranceTracker::Scan scan;
    double t = 0;
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Playback advances half a second per tick, so the highlight moves on about every seventh
        // tick. The 2000 iterations end at 1000 s, within utterance 277.
        t += 0.5;
        const auto p = UtteranceTracker::track(list, t, scan);
        // Carries the tracker's position into the next tick; without it every lookup would start
        // from a default Scan.
        scan = p.scan;
        highlight.update(p.highlighted);
        // Inside the timed span, so that repaints queued by the highlight change count towards the
        // tick.
        QApplication::processEvents();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    report(state, totalMs, kTickAnchorMs);
}
BENCHMARK(BM_PlaybackTick3000)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

int main(int argc, char** argv)
{
    BenchHome home;
    // A platform chosen by the caller wins; unset or empty falls back to offscreen. Must precede
    // QApplication, which reads the variable when constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    makeWorkshop();
    AppState state;
    appState = &state;
    const int result = runBenchmarks(argc, argv);
    appState = nullptr;
    // The global would otherwise hold the transcription past the database reset below and until
    // static destruction.
    workshop.reset();
    DatabaseService::resetForTesting();
    return result;
}
