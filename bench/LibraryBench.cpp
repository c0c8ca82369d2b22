// The library list with 5 000 meetings: scrolling by a screenful and painting
// the rows that come into view, held against 8 ms a frame. Prints its anchor
// and the measured ratio to it (below 1 is within the anchor).
#include "BenchSupport.h"
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/store/DatabaseService.h"
#include "views/mainwindow/library/TranscriptionListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {
constexpr int kMeetings = 5000;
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

int main(int argc, char** argv)
{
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
