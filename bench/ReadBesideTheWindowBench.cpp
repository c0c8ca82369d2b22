// A large library (12 000 and 50 000 meetings) whose meetings are read
// beside the window while the user is already at work: the companies'
// screen (every row's counts and the largest company's meetings), a
// person's meetings, or a search typed at once. Measured is the longest
// time the main thread was held while the read ran (its steps and the
// screen's own work), and how long until the read had ended; the anchor is
// a frame's budget (16 ms) for the first and the same read with nothing
// asked beside it for the second. Each core the process may use runs a
// busy loop meanwhile: `taskset -c 0,1 ReadBesideTheWindowBench` measures it
// on two busy cores.
#include "BenchSupport.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/CustomerListModel.h"
#include "presentation/ParticipantDirectoryRules.h"
#include "presentation/companies/CompanyTranscriptsModel.h"
#include "services/store/TranscriptSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <map>

namespace {
constexpr double kFrameAnchorMs = 16.0;
enum Road { nothing, companies, person, search };

QString storeOf(int meetings) { return QDir::tempPath() + QStringLiteral("/ReadBeside-%1.store").arg(meetings); }

// Made once per size: 40 companies, 200 people, each meeting with a company,
// two attendees and a speaker.
void makeLibrary(int meetings)
{
    static std::map<int, bool> made;
    if (made[meetings])
        return;
    made[meetings] = true;
    QFile::remove(storeOf(meetings));
    auto store = ModelContainer::open(StoreSchema::shared(), storeOf(meetings));
    ModelContext& ctx = store->mainContext();
    std::vector<std::shared_ptr<Customer>> firms;
    std::vector<std::shared_ptr<StoredParticipant>> people;
    for (int c = 0; c < 40; ++c) {
        firms.push_back(Customer::create(QStringLiteral("Firma %1 GmbH").arg(c)));
        ctx.insert(firms.back());
    }
    for (int p = 0; p < 200; ++p) {
        people.push_back(StoredParticipant::create(QStringLiteral("Person %1").arg(p), std::nullopt, std::nullopt, firms[size_t(p % 40)].get()));
        ctx.insert(people.back());
    }
    const QDateTime start(QDate(2018, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < meetings; ++i) {
        auto t = Transcription::create(QStringLiteral("Meeting %1 über Budget").arg(i), start.addSecs(qint64(i) * 3600), QStringLiteral("de"));
        t->setTranscriptText(QStringLiteral("Wir sprachen über den Plan %1 und die Zahlen.").arg(i));
        // The first company holds a quarter of them.
        t->setCustomers({firms[size_t(i % 4 == 0 ? 0 : i % 40)].get()});
        t->setAttendees({people[size_t(i % 200)].get(), people[size_t((i + 1) % 200)].get()});
        auto speaker = SpeakerMapping::create(QStringLiteral("A"), 0, people[size_t(i % 200)].get());
        t->setSpeakerMappings({speaker.get()});
        ctx.insert(t);
        if (i % 5000 == 4999)
            ctx.save();
    }
    ctx.save();
    store->checkpoint();
}

struct Figures {
    double longestHeldMs = 0;
    double readMs = 0;
};

Figures readBeside(int meetings, Road road)
{
    auto store = ModelContainer::open(StoreSchema::shared(), storeOf(meetings));
    ModelContext& ctx = store->mainContext();
    const int table = Transcription::entityDescription().index;
    QElapsedTimer since;
    since.start();
    ctx.readWaitingRowsAside();
    // What the road asks for as the screen shows, right after the read began.
    std::unique_ptr<CustomerListModel> rows;
    std::unique_ptr<CompanyTranscriptsModel> firm;
    std::unique_ptr<TranscriptSearch> searching;
    QElapsedTimer held;
    held.start();
    if (road == companies) {
        rows = std::make_unique<CustomerListModel>(ctx);
        for (int r = 0; r < rows->rowCount(); ++r)
            benchmark::DoNotOptimize(rows->index(r).data(CustomerListModel::TranscriptionCountRole));
        firm = std::make_unique<CompanyTranscriptsModel>(rows->customerAt(0), ctx, false);
    } else if (road == person) {
        const auto all = ctx.fetch<Transcription>();
        std::vector<Transcription*> newest;
        for (const auto& t : all)
            newest.push_back(t.get());
        benchmark::DoNotOptimize(ParticipantDirectoryRules::assignedTranscriptions(*ctx.fetch<StoredParticipant>().front(), newest).size());
    } else if (road == search) {
        searching = std::make_unique<TranscriptSearch>(ctx);
        searching->search(QStringLiteral("Plan 4"));
    }
    Figures f;
    f.longestHeldMs = double(held.elapsed());
    // The longest gap between two turns of the event loop until the read ended.
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        f.longestHeldMs = std::max(f.longestHeldMs, double(held.restart()));
        if (!ctx.waitsToRead(table))
            QCoreApplication::exit();
    });
    turn.start(0);
    held.restart();
    QCoreApplication::exec();
    f.readMs = double(since.elapsed());
    if (rows)
        benchmark::DoNotOptimize(rows->index(0).data(CustomerListModel::TranscriptionCountRole));
    return f;
}
}

static void BM_ReadBesideTheWindow(benchmark::State& state)
{
    const int meetings = int(state.range(0));
    const Road road = Road(state.range(1));
    makeLibrary(meetings);
    // Every core this process may use is busy, as on a loaded machine (run
    // it under `taskset -c 0,1` for two).
    startBusyLoops();
    double held = 0;
    double read = 0;
    double alone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        alone += readBeside(meetings, nothing).readMs;
        state.ResumeTiming();
        const Figures f = readBeside(meetings, road);
        held = std::max(held, f.longestHeldMs);
        read += f.readMs;
    }
    stopBusyLoops();
    const double n = double(state.iterations());
    state.counters["longest_held_ms"] = held;
    state.counters["read_ms"] = read / n;
    state.counters["read_alone_ms"] = alone / n;
    state.counters["read_ratio"] = alone > 0 ? read / alone : 0;
    reportAgainstAnchor(state, held, kFrameAnchorMs);
}
BENCHMARK(BM_ReadBesideTheWindow)
    ->ArgsProduct({{12000, 50000}, {companies, person, search}})
    ->ArgNames({"meetings", "road"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Halvora"));
    const int rc = runBenchmarks(argc, argv);
    for (int meetings : {12000, 50000})
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(storeOf(meetings) + QLatin1String(side));
    return rc;
}
