// The companies directory with 2 000 companies, one of them with 5 000
// meetings: one key typed into the search refilters the list, and the
// company's meeting list is built when its detail opens (the frame budget of
// 16 ms is the anchor of both).
#include "BenchSupport.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/companies/CompanyTranscriptsModel.h"
#include "presentation/companies/CustomerDirectoryModel.h"

#include <QCoreApplication>

#include <chrono>

namespace {
// A mean of 4 ms is reported as a ratio of 0.25, one of 32 ms as 2.
constexpr double kFrameAnchorMs = 16.0;

// The filled store both benchmarks start from. busy keeps its company alive for the raw pointers
// handed to the meetings and to the meeting list.
struct Directory {
    std::unique_ptr<ModelContainer> store;
    std::shared_ptr<Customer> busy;

    explicit Directory(const QString& folder)
        : store(ModelContainer::open(StoreSchema::shared(), folder + QStringLiteral("/Companies.store")))
    {
        ModelContext& ctx = store->mainContext();
        // 7919 and 2000 share no factor, so each number from 0 to 1999 comes up once, but out of
        // order: 0, 1919, 1838. The list does not arrive sorted.
        for (int c = 0; c < 2000; ++c)
            ctx.insert(Customer::create(QStringLiteral("Firma %1 GmbH").arg(c * 7919 % 2000)));
        busy = Customer::create(QStringLiteral("Großkunde AG"));
        ctx.insert(busy);
        const QDateTime start(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC);
        // The same trick for dates: 7 and 5000 share no factor, so each meeting gets an hour of
        // its own, unsorted. Meeting 1 starts 7 hours after the first, meeting 715 only 5.
        for (int i = 0; i < 5000; ++i) {
            auto t = Transcription::create(QStringLiteral("Meeting %1").arg(i), start.addSecs(qint64(i * 7 % 5000) * 3600),
                QStringLiteral("de"));
            ctx.insert(t);
            t->setCustomer(busy.get());
        }
    }
};
}

static void BM_CompanySearchKey(benchmark::State& state)
{
    // The library may call this function several times to settle the number of passes; a folder
    // per call gives each a new store file. Declared before the directory, so the store is gone
    // before its folder is removed.
    BenchHome home;
    Directory directory(home.path());
    CustomerDirectoryModel model(directory.store->mainContext());
    // Neighbouring texts differ, also from the last back to the first, so each pass changes the
    // search. "firma 1" is in 1111 names, "firma 12" in 111, and the empty text ends the search.
    const QStringList typed {QStringLiteral("f"), QStringLiteral("fi"), QStringLiteral("firma 1"),
        QStringLiteral("firma 12"), QStringLiteral("gmbh"), QString()};
    double totalMs = 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        model.setSearchText(typed[qsizetype(i++ % size_t(typed.size()))]);
        benchmark::DoNotOptimize(model.rowCount());
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kFrameAnchorMs);
}
BENCHMARK(BM_CompanySearchKey)->Unit(benchmark::kMillisecond);

static void BM_CompanyMeetingsOpen(benchmark::State& state)
{
    BenchHome home;
    Directory directory(home.path());
    double totalMs = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        // Built anew in each pass, as when a detail opens; reading the first row is part of the
        // time. The sum is taken before the model is destroyed.
        CompanyTranscriptsModel meetings(directory.busy.get(), directory.store->mainContext(), false);
        benchmark::DoNotOptimize(meetings.index(0).data());
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kFrameAnchorMs);
}
BENCHMARK(BM_CompanyMeetingsOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    // Qt makes the application name part of the per-application folders it resolves, so it is set
    // before any benchmark runs.
    QCoreApplication::setApplicationName(QStringLiteral("Halvora"));
    return runBenchmarks(argc, argv);
}
