// The library list with 5 000 meetings ("--meetings=N" for another size):
// scrolling by a screenful and painting the rows that come into view, held
// against 8 ms a frame; and the library opened and searched, each held by the
// longest time the event loop did not come round (a 1 ms timer's largest gap,
// on the wall clock and in the main thread's own time; beside it the same of
// an idle loop in the same minute), the own time against two frames.
// Measured at 50 000 meetings on two cores each with a busy loop (taskset
// -c 6,7) on a machine at a load of 33 to 39, three runs: the library opened
// 146 to 563 ms on the wall clock (own time 26 to 138 ms), a search's answer
// 168 to 296 ms (own 22 to 41), the search cleared 45 to 1137 ms (own 9 to
// 110), while the idle loop alone waited up to 169 ms in the same minute. The
// longest own step is the one reset that shows the gathered rows (the proxy
// filters and sorts 50 000 rows) and the first screen's look; before, the
// rows were gathered and sorted in that one step with every meeting read. Prints its anchor and the measured ratio to it (below 1
// is within the anchor).
#include "BenchSupport.h"
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/store/DatabaseService.h"
#include "views/mainwindow/library/TranscriptionListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <ctime>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {
int kMeetings = 5000;
constexpr int kCompanies = 40;
constexpr double kFrameAnchorMs = 8;

AppState* appState = nullptr;

void fillLibrary()
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    std::vector<std::shared_ptr<Customer>> companies;
    for (int i = 0; i < kCompanies; ++i) {
        companies.push_back(Customer::create(QStringLiteral("Firma %1 Beratung GmbH").arg(i)));
        ctx.insert(companies.back());
    }
    const TranscriptionStatus statuses[] = {TranscriptionStatus::complete, TranscriptionStatus::complete, TranscriptionStatus::failed,
        TranscriptionStatus::needsSpeakerAssignment, TranscriptionStatus::transcribing};
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < kMeetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Besprechung %1 zur Quartalsplanung").arg(i), start.addSecs(qint64(i) * 3600),
            QStringLiteral("de"));
        t->setStatus(statuses[i % 5]);
        t->setDuration(600 + i % 4000);
        QList<Customer*> linked{companies[size_t(i % kCompanies)].get()};
        if (i % 3 == 0)
            linked.append(companies[size_t((i + 1) % kCompanies)].get());
        t->setCustomers(linked);
        if (i % 4 == 0)
            t->setProcessedAt(QDateTime::currentDateTimeUtc());
        ctx.insert(t);
    }
    ctx.save();
}
}

static void BM_LibraryScrollFrame(benchmark::State& state)
{
    MainWindowViewModel window(*appState);
    LibraryViewModel model(DatabaseService::shared().modelContext(), *appState, window);
    TranscriptionListView view(model);
    view.resize(560, 800);
    view.show();
    QApplication::processEvents();
    auto* list = view.findChild<QListView*>(QStringLiteral("libraryList"));
    QScrollBar* bar = list->verticalScrollBar();
    const int page = list->viewport()->height();
    double totalMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + page > bar->maximum() ? 0 : bar->value() + page);
        list->viewport()->repaint();
        totalMs += double(timer.nsecsElapsed()) / 1e6;
    }
    state.counters["ms"] = totalMs / double(state.iterations());
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kFrameAnchorMs);
}
BENCHMARK(BM_LibraryScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

namespace {
constexpr double kTwoFramesMs = 33.4;

// The main thread's own time, which a busy machine's other work does not count.
qint64 threadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The longest the event loop did not come round from `start` until `done`:
// the largest gap of a 1 ms timer, `start`'s own time included; on the wall
// clock, and in the main thread's own time (what the work itself held).
struct Hold {
    double wallMs = 0;
    double ownMs = 0;
};
Hold longestHold(const std::function<void()>& start, const std::function<bool()>& done, qint64 timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastOwn = threadCpuNs();
    qint64 worst = 0;
    qint64 worstOwn = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 own = threadCpuNs();
        worst = std::max(worst, now - last);
        worstOwn = std::max(worstOwn, own - lastOwn);
        last = now;
        lastOwn = own;
    });
    probe.start();
    start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    worst = std::max(worst, clock.nsecsElapsed() - last);
    worstOwn = std::max(worstOwn, threadCpuNs() - lastOwn);
    return {double(worst) / 1e6, double(worstOwn) / 1e6};
}
}

// The library screen made (it is made anew on every visit) until its list
// shows every meeting; then a search typed that narrows it to a few, and the
// search cleared again, each until the list shows its rows.
static void BM_LibraryOpensAndSearches(benchmark::State& state)
{
    std::vector<Hold> opens, narrows, clears;
    {
        // The first screen of the process loads the look's fonts and symbols.
        MainWindowViewModel window(*appState);
        LibraryViewModel model(DatabaseService::shared().modelContext(), *appState, window);
        TranscriptionListView view(model);
        view.show();
        longestHold([] { }, [&] { return model.content() == LibraryViewModel::Content::list; });
    }
    // The anchor of the same minute: three seconds of nothing to do.
    const Hold idle = longestHold([] { }, [] { return false; }, 3000);
    for (auto _ : state) {
        MainWindowViewModel window(*appState);
        std::unique_ptr<LibraryViewModel> model;
        std::unique_ptr<TranscriptionListView> view;
        opens.push_back(longestHold(
            [&] {
                model = std::make_unique<LibraryViewModel>(DatabaseService::shared().modelContext(), *appState, window);
                view = std::make_unique<TranscriptionListView>(*model);
                view->resize(560, 800);
                view->show();
            },
            [&] { return model->content() == LibraryViewModel::Content::list && model->rows().rowCount() == kMeetings; }));
        narrows.push_back(longestHold([&] { model->setSearchText(QStringLiteral("Besprechung 4711 ")); },
            [&] { return model->rows().rowCount() == 1; }));
        clears.push_back(longestHold([&] { model->setSearchText(QString()); }, [&] { return model->rows().rowCount() == kMeetings; }));
        view.reset();
        model.reset();
        std::printf("  open %.0f ms (own %.0f), search %.0f ms (own %.0f), cleared %.0f ms (own %.0f); idle %.0f ms\n", opens.back().wallMs,
            opens.back().ownMs, narrows.back().wallMs, narrows.back().ownMs, clears.back().wallMs, clears.back().ownMs, idle.wallMs);
        std::fflush(stdout);
    }
    const auto worst = [](const std::vector<Hold>& v, double Hold::*of) {
        double w = 0;
        for (const Hold& h : v)
            w = std::max(w, h.*of);
        return w;
    };
    state.counters["meetings"] = kMeetings;
    state.counters["open_longest_ms"] = worst(opens, &Hold::wallMs);
    state.counters["open_own_ms"] = worst(opens, &Hold::ownMs);
    state.counters["search_longest_ms"] = worst(narrows, &Hold::wallMs);
    state.counters["search_own_ms"] = worst(narrows, &Hold::ownMs);
    state.counters["cleared_longest_ms"] = worst(clears, &Hold::wallMs);
    state.counters["cleared_own_ms"] = worst(clears, &Hold::ownMs);
    state.counters["idle_longest_ms"] = idle.wallMs;
    // Held against two frames beyond what the idle loop itself waited.
    reportAgainstAnchor(state, std::max({worst(opens, &Hold::ownMs), worst(narrows, &Hold::ownMs), worst(clears, &Hold::ownMs)}), kTwoFramesMs);
}
BENCHMARK(BM_LibraryOpensAndSearches)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--meetings=", 11) == 0)
            kMeetings = std::max(1, std::atoi(argv[i] + 11));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    fillLibrary();
    AppState state;
    appState = &state;
    const int result = runBenchmarks(argc, argv);
    appState = nullptr;
    DatabaseService::resetForTesting();
    return result;
}
