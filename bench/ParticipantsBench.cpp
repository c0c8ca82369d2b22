// The participants directory with 2 000 people in 80 companies: one key typed
// into the search refilters the list (the frame budget of 16 ms is the anchor).
#include "BenchSupport.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/ParticipantDirectoryModel.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>

namespace {
constexpr double kKeyAnchorMs = 16.0;
}

static void BM_ParticipantSearchKey(benchmark::State& state)
{
    BenchHome home;
    auto store = ModelContainer::open(StoreSchema::shared(), home.path() + QStringLiteral("/People.store"));
    ModelContext& ctx = store->mainContext();
    std::vector<std::shared_ptr<Customer>> companies;
    for (int c = 0; c < 80; ++c) {
        companies.push_back(Customer::create(QStringLiteral("Firma %1").arg(c)));
        ctx.insert(companies.back());
    }
    // The remainders spread the people evenly: 25 for each company, and surnames 0 to 96 that
    // repeat, so person 100 is "Vorname100 Nachname3" at company 20.
    for (int i = 0; i < 2000; ++i) {
        auto p = StoredParticipant::create(QStringLiteral("Vorname%1 Nachname%2").arg(i).arg(i % 97),
            QStringLiteral("person%1@firma%2.de").arg(i).arg(i % 80), std::nullopt, companies[size_t(i % 80)].get());
        p->setUsageCount(i % 13);
        ctx.insert(p);
    }
    ParticipantDirectoryModel model(ctx);
    model.setGroupByCustomer(state.range(0) != 0);
    // One round types a surname key by key, jumps ahead, then clears the field. Case aside,
    // "nachname1" is in 231 names (surnames 1 and 10 to 19, 21 people each), "nachname12" in 21.
    const QStringList typed {QStringLiteral("n"), QStringLiteral("na"), QStringLiteral("nac"), QStringLiteral("nach"),
        QStringLiteral("nachname1"), QStringLiteral("nachname12"), QString()};
    double totalMs = 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The index runs on across iterations and wraps after seven texts, so the text differs
        // from the previous one each time and no iteration sets the same search twice.
        model.setSearchText(typed[qsizetype(i++ % size_t(typed.size()))]);
        benchmark::DoNotOptimize(model.rowCount());
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // The mean mixes broad and narrow searches; only whole rounds of seven weigh them equally.
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kKeyAnchorMs);
}
// 0 measures the list ungrouped, 1 grouped by customer.
BENCHMARK(BM_ParticipantSearchKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Declared before the application, so it is destroyed after it.
    BenchHome home;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Halvora"));
    return runBenchmarks(argc, argv);
}
