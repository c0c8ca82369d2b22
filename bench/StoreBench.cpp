// The library store shaped like real use: 5 000 meetings, each with two 30 KB
// German texts (ß, umlauts, "Straße", "Prüfung", "Übergabe", "Meier"), 60
// utterances and a 1 KB summary; 300 people, 80 companies ("--meetings=50000"
// or HALVORA_BENCH_MEETINGS=50000, or 500, for the other sizes; the largest
// writes about 10 GB with its search index; "--keep-store=DIR" keeps the file
// in DIR and uses it again in later runs of the same size instead of writing
// it anew).
// Start-up to a usable main context, cold and warm, against SQLite reading
// the same narrow columns; the meeting list fetch, a one-meeting save,
// reading one meeting's utterances, the library's list model and its search,
// the library section of the real main window opened and searched by typing,
// the library's view model searched by typing once the program upgraded it
// (warm, beside the whole-file check, and after a start on a cold file),
// and the decoded utterances of a long meeting; the pages a later start
// reads once the weekly check of the whole file is done.
#include "BenchSupport.h"
#include "app/AppState.h"
#include "app/RecordingBackend.h"
#include "app/SidebarSection.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/PagePrefetch.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/SidebarModel.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/library/LibraryViewModel.h"
#include "presentation/welcome/WelcomeStatsStore.h"
#include "services/store/DatabaseService.h"
#include "services/store/TranscriptSearch.h"
#include "support/FileReads.h"
#include "support/ManualClock.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <vector>

namespace {
int kMeetings = 5000;
int kUtterances = 60;
constexpr int kPeople = 300;
constexpr int kCompanies = 80;
constexpr int kLongMeetingUtterances = 3000;

// Processor time of start-up to a usable context, measured on the reference
// machine (8 shared cores, mean of six runs) before the store kept an id index and per-entity
// events; it must not get worse. Processor time, since the wall time of a
// shared machine varies more than the change being watched.
constexpr double kStartupAnchorCpuMs = 380;
// A list of 5 000 meetings must be ready within a few frames, and a new search
// text must re-filter within one frame.
constexpr double kLibraryLoadAnchorMs = 50;
constexpr double kSearchAnchorMs = 16;
// Changing a filter or the order must finish within one frame.
constexpr double kFrameMs = 16;

double cpuMilliseconds() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double statusMegabytes(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const auto n = qsizetype(std::strlen(field));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(n).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double residentMegabytes() { return statusMegabytes("VmRSS:"); }

// Hands freed memory back and restarts the peak, so the next peak is the
// next step's own.
void resetPeakMemory()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMegabytes() { return statusMegabytes("VmHWM:"); }

// Drops the store's pages from the system's cache: the next read comes from
// the disk, as after a reboot. Only this file's pages go.
void evictStoreFromCache(const QString& path)
{
    for (const QString& p : {path, path + QStringLiteral("-wal")})
        FileReads::dropFromCache(p);
}

// Writes the file's pages out and waits until they are on the disk.
void flushToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::close(fd);
}

// What start-up needs, read by SQLite alone: every entity's narrow columns
// and both columns of every link table. Returns the pages the connection read.
int readNarrowColumns(const QString& path)
{
    SqliteDatabase db;
    db.open(path, SqliteDatabase::Mode::ReadOnly);
    QStringList queries;
    for (const EntityDescription* e : StoreSchema::shared().entities()) {
        QStringList cols{QStringLiteral("Z_PK")};
        for (const AttributeDescription& a : e->attributes)
            if (!a.lazy)
                cols << a.column();
        for (const RelationshipDescription& r : e->relationships)
            if (r.storage == RelationshipDescription::Storage::ForeignKey)
                cols << r.column();
        queries << QStringLiteral("SELECT %1 FROM %2 ORDER BY Z_PK").arg(cols.join(QStringLiteral(", ")), e->table());
    }
    for (const LinkTableDescription& l : StoreSchema::shared().linkTables())
        queries << QStringLiteral("SELECT %1, %2 FROM %3").arg(l.columns[0], l.columns[1], l.table);
    qint64 bytes = 0;
    for (const QString& q : queries) {
        SqliteStatement st = db.prepare(q);
        const int n = sqlite3_column_count(st.handle());
        while (st.step())
            for (int c = 0; c < n; ++c)
                bytes += sqlite3_column_bytes(st.handle(), c);
    }
    benchmark::DoNotOptimize(bytes);
    int pages = 0, highest = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 0);
    return pages;
}

int pagesReadByStore()
{
    int pages = 0, highest = 0;
    sqlite3_db_status(DatabaseService::shared().modelContainer().database().handle(), SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 0);
    return pages;
}

// Words of a German meeting, with the letters that make folding slow: ß,
// umlauts, "Straße", "Prüfung", "Übergabe".
const char* const kWords[] = {"die", "der", "und", "Straße", "Prüfung", "Übergabe", "wir", "müssen", "für", "über", "Größe",
    "Maßnahme", "Angebot", "Kunde", "nächste", "Woche", "schließen", "Änderung", "Budget", "Zeitplan", "gemäß", "Qualität",
    "Lösung", "prüfen", "außerdem", "Rückmeldung", "Schnittstelle", "Abstimmung", "Verantwortung", "Grüße", "heißt", "möglich",
    "Ergebnis", "Projekt", "also", "noch", "dann", "bitte", "genau", "Termin", "Fußnote", "Vertrag", "Übersicht", "Schätzung", "Meier"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
constexpr int kTextBytes = 30000;

// The utterances of one meeting, kUtterances of them, about kTextBytes of
// German text in all; the same seed gives the same meeting.
QList<QByteArray> utteranceTexts(int meeting, int count = kUtterances)
{
    quint32 state = quint32(meeting) * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const int perUtterance = std::max(kTextBytes / std::max(count, 1), 40);
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        QByteArray text;
        while (text.size() < perUtterance) {
            if (!text.isEmpty())
                text += ' ';
            text += kWords[next() % kWordCount];
            if (next() % 9 == 0)
                text += next() % 2 ? "." : ",";
        }
        out << text;
    }
    return out;
}

QByteArray utterancesJson(int meeting, int count = kUtterances)
{
    const QList<QByteArray> texts = utteranceTexts(meeting, count);
    QByteArray out("[");
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += "{\"speaker\":\"" + QByteArray(1, char('A' + (i + meeting) % 3)) + "\",\"text\":\"" + texts[i] + "\",\"start\":"
            + QByteArray::number(i * 45.0) + ",\"end\":" + QByteArray::number(i * 45.0 + 40) + "}";
    }
    return out + "]";
}

// The formatted transcript as the pipeline writes it: one paragraph per utterance.
QByteArray transcriptText(int meeting, int count = kUtterances)
{
    const QList<QByteArray> texts = utteranceTexts(meeting, count);
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "Sprecher " + QByteArray(1, char('A' + (i + meeting) % 3)) + ": " + texts[i] + "\n\n";
    return out;
}

// Writes the rows with plain SQL so the generator itself stays small; the
// layout comes from a container opened once on the file. The earlier layout
// is that of the version before the text index: no index of the text, no
// covering index of the narrow columns, schema 1.0.0.
void generateStore(const QString& path, int meetings = kMeetings, bool earlierLayout = false)
{
    for (const QString& p : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        QFile::remove(p);
    ModelContainer::open(StoreSchema::shared(), path).reset();
    SqliteDatabase db;
    db.open(path);
    if (earlierLayout) {
        dropTheUpdatesIndexes(db);
        // The job column came with this update.
        db.exec(QStringLiteral("ALTER TABLE ZTRANSCRIPTION DROP COLUMN ZCLOUDJOBID"));
        db.exec(QStringLiteral("UPDATE Z_METADATA SET Z_PLIST = '{\"schemaVersion\":\"1.0.0\"}'"));
    }
    db.exec(QStringLiteral("PRAGMA synchronous=OFF; BEGIN"));
    SqliteStatement c = db.prepare(QStringLiteral("INSERT INTO ZCUSTOMER (Z_PK, Z_ENT, Z_OPT, ZID, ZNAME, ZCREATEDAT, ZCUSTOMVOCABULARY, ZSPELLINGCORRECTIONS) VALUES (?1, 1, 1, ?2, ?3, 0, X'5B5D', X'5B5D')"));
    for (int i = 1; i <= kCompanies; ++i) {
        c.reset();
        c.bindInt(1, i);
        c.bindBlob(2, QUuid::createUuid().toRfc4122());
        c.bindText(3, QStringLiteral("Firma %1").arg(i));
        c.execute();
    }
    SqliteStatement p = db.prepare(QStringLiteral("INSERT INTO ZSTOREDPARTICIPANT (Z_PK, Z_ENT, Z_OPT, ZID, ZNAME, ZFIRSTNAME, ZLASTNAME, ZCREATEDAT, ZUSAGECOUNT, ZADDITIONALCUSTOMERIDS, ZCUSTOMER) VALUES (?1, 2, 1, ?2, ?3, 'Vor', 'Nach', 0, ?4, X'5B5D', ?5)"));
    for (int i = 1; i <= kPeople; ++i) {
        p.reset();
        p.bindInt(1, i);
        p.bindBlob(2, QUuid::createUuid().toRfc4122());
        p.bindText(3, QStringLiteral("Person %1").arg(i));
        p.bindInt(4, i % 17);
        p.bindInt(5, 1 + i % kCompanies);
        p.execute();
    }
    SqliteStatement t = db.prepare(QStringLiteral(
        "INSERT INTO ZTRANSCRIPTION (Z_PK, Z_ENT, Z_OPT, ZID, ZTITLE, ZMEETINGDATE, ZCREATEDAT, ZLANGUAGE, ZDURATION, ZSTATUSRAW, ZSUMMARY, ZUTTERANCESDATA, ZRAWTRANSCRIPTTEXT, ZTRANSCRIPTTEXT) "
        "VALUES (?1, 3, 1, ?2, ?3, ?4, ?4, 'de', 2700, 'complete', ?7, ?5, ?6, ?6)"));
    SqliteStatement m = db.prepare(QStringLiteral("INSERT INTO ZSPEAKERMAPPING (Z_PK, Z_ENT, Z_OPT, ZID, ZSPEAKERLABEL, ZORDERINDEX, ZUSERLOCKED, ZPARTICIPANT, ZTRANSCRIPTION) VALUES (?1, 4, 1, ?2, ?3, ?4, 1, ?5, ?6)"));
    SqliteStatement l = db.prepare(QStringLiteral("INSERT INTO Z_1TRANSCRIPTIONS (Z_1CUSTOMERS, Z_3TRANSCRIPTIONS) VALUES (?1, ?2)"));
    SqliteStatement a = db.prepare(QStringLiteral("INSERT INTO Z_2ATTENDEDTRANSCRIPTIONS (Z_2ATTENDEES, Z_3ATTENDEDTRANSCRIPTIONS) VALUES (?1, ?2)"));
    qint64 mappingPk = 0;
    for (int i = 1; i <= meetings; ++i) {
        const QByteArray json = utterancesJson(i);
        t.reset();
        t.bindInt(1, i);
        t.bindBlob(2, QUuid::createUuid().toRfc4122());
        t.bindText(3, QStringLiteral("Besprechung %1 Übergabe Straße").arg(i));
        t.bindDouble(4, 700000000.0 + i * 3600);
        t.bindBlob(5, json);
        t.bindText(6, QString::fromUtf8(transcriptText(i)));
        t.bindText(7, QString::fromUtf8(utteranceTexts(i + 1, 2).join(' ').left(1000)));
        t.execute();
        for (int s = 0; s < 3; ++s) {
            m.reset();
            m.bindInt(1, ++mappingPk);
            m.bindBlob(2, QUuid::createUuid().toRfc4122());
            m.bindText(3, QString(QChar('A' + s)));
            m.bindInt(4, s);
            m.bindInt(5, 1 + (i * 3 + s) % kPeople);
            m.bindInt(6, i);
            m.execute();
            a.reset();
            a.bindInt(1, 1 + (i * 3 + s) % kPeople);
            a.bindInt(2, i);
            a.execute();
        }
        l.reset();
        l.bindInt(1, 1 + i % kCompanies);
        l.bindInt(2, i);
        l.execute();
    }
    db.exec(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = (SELECT MAX(Z_PK) FROM ZSPEAKERMAPPING) WHERE Z_ENT = 4; COMMIT; PRAGMA wal_checkpoint(TRUNCATE)"));
}

// Meetings in a store kept from an earlier run; 0 when there is none.
qint64 storedMeetings(const QString& path)
{
    if (!QFile::exists(path))
        return 0;
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly))
        return 0;
    return db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")).value_or(0);
}

void ensureStarted()
{
    if (!DatabaseService::isStarted())
        DatabaseService::start();
}

// A recorder that records nothing: the main window without a sound server.
class SilentRecorder : public RecordingBackend {
public:
    void startRecording(StartDone done) override { done({}); }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording(StopDone done) override { done({QString(), QStringLiteral("none")}); }
    void startMonitoring() override { }
};

// The real main window over the store, at a common laptop size, shown on the
// welcome section as after a start.
struct MainWindowRig {
    AppState state{std::make_unique<SilentRecorder>()};
    MainWindowView window{state};
    QListView* sidebar = nullptr;

    MainWindowRig()
    {
        window.resize(1280, 800);
        window.show();
        settle();
        sidebar = window.findChild<QListView*>(QStringLiteral("sidebarList"));
    }
    // Everything posted so far has run, deferred deletions included.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Selects a section's row in the sidebar as a click does.
    void choose(SidebarSection section) const
    {
        const QString raw = SidebarSections::rawValue(section);
        QAbstractItemModel* m = sidebar->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex i = m->index(r, 0);
            if (i.data(SidebarModel::SectionRole).toString() == raw) {
                sidebar->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
                return;
            }
        }
    }
    QListView* libraryList() const { return window.findChild<QListView*>(QStringLiteral("libraryList")); }
    TranscriptionSortFilterProxy* shownRows() const
    {
        QListView* list = libraryList();
        return list ? qobject_cast<TranscriptionSortFilterProxy*>(list->model()) : nullptr;
    }
    // Lays out and paints the window now, as the next frame would.
    void paint()
    {
        QApplication::processEvents();
        window.repaint();
    }
};

// Rows of the list the window shows on its first screen: from the top row to
// the last one whose top is inside the viewport.
int rowsOnScreen(QListView* list)
{
    if (!list || !list->isVisible())
        return 0;
    const QModelIndex first = list->indexAt(QPoint(4, 1));
    QModelIndex last = list->indexAt(QPoint(4, list->viewport()->height() - 1));
    if (!first.isValid())
        return 0;
    if (!last.isValid())
        last = list->model()->index(list->model()->rowCount() - 1, 0);
    return last.row() - first.row() + 1;
}

// SQLite alone scanning titles and transcripts with a plain LIKE; the meetings
// found.
int likeScan(const QString& path, const QString& needle)
{
    SqliteDatabase db;
    db.open(path, SqliteDatabase::Mode::ReadOnly);
    SqliteStatement st = db.prepare(QStringLiteral("SELECT ZID FROM ZTRANSCRIPTION WHERE ZTITLE LIKE ?1 OR ZTRANSCRIPTTEXT LIKE ?1"));
    st.bindText(1, QLatin1Char('%') + needle + QLatin1Char('%'));
    int found = 0;
    while (st.step())
        ++found;
    return found;
}

// The texts searched: words every meeting holds hundreds of times, one in
// the titles, one in a single meeting, one in none, one and two letters
// (below the index's three), and phrases of three and four common words that
// few meetings hold in that order; last two digits only some titles hold, so
// every transcript is read to its end.
const QStringList& searchNeedles()
{
    static const QStringList needles{QStringLiteral("Übergabe"), QStringLiteral("straße gemäß"), QStringLiteral("Besprechung 4711 "),
        QStringLiteral("Quartalsplanung"), QStringLiteral("ßx"), QStringLiteral("Prüfung"), QStringLiteral("x"), QStringLiteral("üb"),
        QStringLiteral("Meier"), QStringLiteral("Übergabe Prüfung Meier"), QStringLiteral("Meier Straße Prüfung Übergabe"), QStringLiteral("49")};
    return needles;
}
}

static void BM_StartupToUsableContext(benchmark::State& state)
{
    double before = residentMegabytes();
    double after = before;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DatabaseService::resetForTesting();
        before = residentMegabytes();
        state.ResumeTiming();
        const double start = cpuMilliseconds();
        DatabaseService::start();
        benchmark::DoNotOptimize(DatabaseService::shared().fetchAllTranscriptions().size());
        totalMs += cpuMilliseconds() - start;
        after = residentMegabytes();
    }
    state.counters["rss_MB"] = after;
    state.counters["store_MB"] = after - before;
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kStartupAnchorCpuMs);
}
BENCHMARK(BM_StartupToUsableContext)->Unit(benchmark::kMillisecond)->Iterations(3);

// Start-up from a cold cache, held against 1.5 times SQLite reading only the
// narrow columns start-up needs, cold too; the pages read against twice
// SQLite's.
static void BM_StartupColdAgainstNarrowRead(benchmark::State& state)
{
    const QString path = DatabaseService::databaseURL();
    double anchorMs = 0, startMs = 0;
    int anchorPages = 0, pages = 0;
    for (auto _ : state) {
        DatabaseService::resetForTesting();
        evictStoreFromCache(path);
        auto start = std::chrono::steady_clock::now();
        anchorPages = readNarrowColumns(path);
        anchorMs += millisecondsSince(start);
        evictStoreFromCache(path);
        start = std::chrono::steady_clock::now();
        DatabaseService::start();
        benchmark::DoNotOptimize(DatabaseService::shared().fetchAllTranscriptions().size());
        startMs += millisecondsSince(start);
        pages = pagesReadByStore();
    }
    // The marks: 1.5 times SQLite's time, twice its pages.
    state.counters["narrow_read_ms"] = anchorMs / double(state.iterations());
    state.counters["pages"] = pages;
    state.counters["narrow_read_pages"] = anchorPages;
    state.counters["pages_ratio"] = anchorPages > 0 ? double(pages) / (2.0 * anchorPages) : 0;
    reportAgainstAnchor(state, startMs / double(state.iterations()), 1.5 * anchorMs / double(state.iterations()));
}
BENCHMARK(BM_StartupColdAgainstNarrowRead)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Warm start-up in wall time against one second, and the peak memory it
// reaches against 150 MB (the marks for 50 000 meetings).
static void BM_StartupWarmAndPeakMemory(benchmark::State& state)
{
    constexpr double kWarmAnchorMs = 1000;
    constexpr double kPeakAnchorMB = 150;
    double totalMs = 0, peak = 0;
    // One start beforehand brings the file into the cache.
    DatabaseService::resetForTesting();
    DatabaseService::start();
    for (auto _ : state) {
        DatabaseService::resetForTesting();
        resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        DatabaseService::start();
        benchmark::DoNotOptimize(DatabaseService::shared().fetchAllTranscriptions().size());
        totalMs += millisecondsSince(start);
        peak = std::max(peak, peakMegabytes());
    }
    state.counters["peak_MB"] = peak;
    state.counters["peak_anchor_MB"] = kPeakAnchorMB;
    state.counters["peak_ratio"] = peak / kPeakAnchorMB;
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kWarmAnchorMs);
}
BENCHMARK(BM_StartupWarmAndPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Newest first over every meeting: 20 ms for 50 000, in proportion for fewer.
static void BM_FetchAllTranscriptions(benchmark::State& state)
{
    ensureStarted();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(DatabaseService::shared().fetchAllTranscriptions().size());
        totalMs += millisecondsSince(start);
    }
    reportAgainstAnchor(state, totalMs / double(state.iterations()), 20.0 * kMeetings / 50000.0);
}
BENCHMARK(BM_FetchAllTranscriptions)->Unit(benchmark::kMillisecond);

static void BM_SaveAfterChangingOneMeeting(benchmark::State& state)
{
    ensureStarted();
    auto all = DatabaseService::shared().fetchAllTranscriptions();
    int i = 0;
    for (auto _ : state) {
        all[size_t(i % 100)]->setSummary(QStringLiteral("Neue Zusammenfassung %1").arg(i));
        ++i;
        DatabaseService::shared().save();
    }
}
BENCHMARK(BM_SaveAfterChangingOneMeeting)->Unit(benchmark::kMillisecond);

static void BM_ReadOneMeetingsUtterances(benchmark::State& state)
{
    ensureStarted();
    auto all = DatabaseService::shared().fetchAllTranscriptions();
    size_t i = 200;
    for (auto _ : state) {
        // A meeting not read before, so the value comes from the file.
        benchmark::DoNotOptimize(all[i++ % all.size()]->utterances().size());
    }
}
BENCHMARK(BM_ReadOneMeetingsUtterances)->Unit(benchmark::kMillisecond);

// The library's rows for every meeting, sorted newest first, as the list
// first shows them.
static void BM_LibraryModelLoad(benchmark::State& state)
{
    ensureStarted();
    ModelContext& ctx = DatabaseService::shared().modelContext();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TranscriptionListModel model(ctx);
        TranscriptionSortFilterProxy proxy(model);
        benchmark::DoNotOptimize(proxy.rowCount());
        totalMs += millisecondsSince(start);
    }
    // Opening the library section at 50 000 meetings: 200 ms.
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kMeetings > 5000 ? 200.0 : kLibraryLoadAnchorMs);
}
BENCHMARK(BM_LibraryModelLoad)->Unit(benchmark::kMillisecond);

// Typing into the search field: each new text narrows or widens the list.
static void BM_LibrarySearchReapply(benchmark::State& state)
{
    ensureStarted();
    TranscriptionListModel model(DatabaseService::shared().modelContext());
    TranscriptionSortFilterProxy proxy(model);
    const QStringList texts{QStringLiteral("Besprechung 1"), QStringLiteral("besprechung 4"), QStringLiteral("Besprechung 12"), QString(),
        QStringLiteral("nirgends")};
    double totalMs = 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        proxy.setSearchText(texts[qsizetype(i++ % size_t(texts.size()))]);
        benchmark::DoNotOptimize(proxy.rowCount());
        totalMs += millisecondsSince(start);
    }
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kSearchAnchorMs);
}
BENCHMARK(BM_LibrarySearchReapply)->Unit(benchmark::kMillisecond);

// Choosing a status or company filter and back.
static void BM_LibraryFilterChange(benchmark::State& state)
{
    ensureStarted();
    ModelContext& ctx = DatabaseService::shared().modelContext();
    TranscriptionListModel model(ctx);
    TranscriptionSortFilterProxy proxy(model);
    const QUuid company = ctx.fetch<Customer>().front()->id();
    double totalMs = 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        switch (i++ % 4) {
        case 0: proxy.setStatusFilter(LibraryStatusFilter::complete); break;
        case 1: proxy.setStatusFilter(LibraryStatusFilter::all); break;
        case 2: proxy.setCompanyFilter(company); break;
        default: proxy.setCompanyFilter(std::nullopt); break;
        }
        benchmark::DoNotOptimize(proxy.rowCount());
        totalMs += millisecondsSince(start);
    }
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kFrameMs);
}
BENCHMARK(BM_LibraryFilterChange)->Unit(benchmark::kMillisecond);

// Choosing another sort field or direction: the whole list is ordered anew.
static void BM_LibraryResort(benchmark::State& state)
{
    ensureStarted();
    TranscriptionListModel model(DatabaseService::shared().modelContext());
    TranscriptionSortFilterProxy proxy(model);
    double totalMs = 0;
    size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        proxy.setSortField(LibrarySortFields::all[i % LibrarySortFields::all.size()]);
        proxy.setSortAscending(i % 2 == 0);
        ++i;
        benchmark::DoNotOptimize(proxy.index(0, 0).row());
        totalMs += millisecondsSince(start);
    }
    reportAgainstAnchor(state, totalMs / double(state.iterations()), kFrameMs);
}
BENCHMARK(BM_LibraryResort)->Unit(benchmark::kMillisecond);

// The library search over every saved meeting's title and transcript, held
// against SQLite alone scanning the same two columns with a plain LIKE for
// the same text, in the same run. Printed per text: the search, the scan,
// their ratio, and the meetings found; the resident memory the searches add
// against 20 MB. The marks: 1.5 times the scan, or 100 ms at 5 000 meetings
// (1 s at 50 000, the time a typed search may take until the list shows it).
// With HALVORA_BENCH_COLD=1 the store leaves the system's cache before each
// scan and each search, as for the first search after a reboot.
static void BM_TranscriptSearch(benchmark::State& state)
{
    ensureStarted();
    const QString path = DatabaseService::databaseURL();
    const QStringList& needles = searchNeedles();
    const bool cold = qEnvironmentVariableIsSet("HALVORA_BENCH_COLD");
    state.SetLabel(cold ? "cold" : "warm");
    const double markMs = kMeetings > 5000 ? 1000.0 : 100.0 * std::max(1, kMeetings / 5000);
    double anchorMs = 0, searchMs = 0;
    const double before = residentMegabytes();
    for (auto _ : state) {
        for (qsizetype n = 0; n < needles.size(); ++n) {
            const QString& needle = needles[n];
            if (cold)
                evictStoreFromCache(path);
            auto start = std::chrono::steady_clock::now();
            const int scanned = likeScan(path, needle);
            const double scanMs = millisecondsSince(start);
            if (cold)
                evictStoreFromCache(path);
            start = std::chrono::steady_clock::now();
            const qsizetype found = TranscriptSearch::searchFile(path, needle).size();
            const double ms = millisecondsSince(start);
            anchorMs += scanMs;
            searchMs += ms;
            const std::string tag = "t" + std::to_string(n);
            state.counters[tag + "_ms"] = ms;
            state.counters[tag + "_like_ms"] = scanMs;
            state.counters[tag + "_found"] = double(found);
            state.counters[tag + "_like_found"] = scanned;
            state.counters[tag + "_ratio"] = scanMs > 0 ? ms / scanMs : 0;
        }
    }
    const double perText = searchMs / double(state.iterations() * needles.size());
    state.counters["added_MB"] = residentMegabytes() - before;
    state.counters["added_anchor_MB"] = 20;
    state.counters["like_scan_ms"] = anchorMs / double(state.iterations() * needles.size());
    state.counters["like_ratio"] = anchorMs > 0 ? searchMs / anchorMs : 0;
    state.counters["mark_ms"] = markMs;
    reportAgainstAnchor(state, perText, std::max(markMs, 1.5 * anchorMs / double(state.iterations() * needles.size())));
}
BENCHMARK(BM_TranscriptSearch)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Opening the library section as a user meets it: the real main window over
// the store, from choosing "Transkripte" in the sidebar until the list has
// been laid out and its first screen of rows painted; against 200 ms. The
// welcome section is chosen between runs, so each opening builds the screen
// anew as the window does on every visit. The median of the runs.
static void BM_LibrarySectionOpen(benchmark::State& state)
{
    ensureStarted();
    constexpr double kOpenAnchorMs = 200;
    MainWindowRig rig;
    // Until the screen is built, and until it is painted.
    std::vector<double> built, runs;
    int shown = 0, listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.choose(SidebarSection::welcome);
        MainWindowRig::settle();
        rig.paint();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rig.choose(SidebarSection::library);
        built.push_back(millisecondsSince(start));
        rig.paint();
        runs.push_back(millisecondsSince(start));
        shown = rowsOnScreen(rig.libraryList());
        listed = rig.shownRows() ? rig.shownRows()->rowCount() : 0;
    }
    if (shown == 0)
        state.SkipWithError("the library list showed no rows");
    state.counters["rows_on_screen"] = shown;
    state.counters["rows_listed"] = listed;
    state.counters["median_ms"] = median(runs);
    // The first opening after the start, the one every user meets.
    state.counters["first_ms"] = runs.empty() ? 0 : runs.front();
    state.counters["first_built_ms"] = built.empty() ? 0 : built.front();
    state.counters["built_ms"] = median(built);
    state.counters["worst_run_ms"] = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
    reportAgainstAnchor(state, median(runs), kOpenAnchorMs);
}
BENCHMARK(BM_LibrarySectionOpen)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// Typing a search into the real library's search field until the list shows
// the hits, for the texts of BM_TranscriptSearch, each against SQLite alone
// scanning the same two columns with a plain LIKE in the same run; the
// 280 ms the field waits for the typing to pause are not counted (the clock
// is advanced instead of waited for). Per text the median of the runs; the
// mark: 1 s for the slowest text.
static void BM_LibrarySearchTyped(benchmark::State& state)
{
    ensureStarted();
    constexpr double kTypedAnchorMs = 1000;
    const QString path = DatabaseService::databaseURL();
    const QStringList& needles = searchNeedles();
    ManualClock clock;
    ManualClock::Scope scope(clock);
    auto rig = std::make_unique<MainWindowRig>();
    rig->choose(SidebarSection::library);
    rig->paint();
    auto* field = rig->window.findChild<QLineEdit*>(QStringLiteral("librarySearchField"));
    TranscriptionSortFilterProxy* rows = rig->shownRows();
    if (!field || !rows) {
        state.SkipWithError("no library search field");
        return;
    }
    // Until the list narrowed to this text, at most a minute.
    auto waitForList = [rows](const QString& text) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (rows->searchText() == text)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        poll.start(0);
        if (rows->searchText() != text)
            loop.exec();
        return rows->searchText() == text;
    };
    std::vector<std::vector<double>> typed(size_t(needles.size())), scans(size_t(needles.size()));
    for (auto _ : state) {
        for (qsizetype n = 0; n < needles.size(); ++n) {
            const QString& needle = needles[n];
            field->clear();
            clock.advance(LibraryViewModel::searchDebounceMs);
            waitForList(QString());
            rig->paint();

            auto start = std::chrono::steady_clock::now();
            const int scanned = likeScan(path, needle);
            scans[size_t(n)].push_back(millisecondsSince(start));

            start = std::chrono::steady_clock::now();
            for (const QChar c : needle)
                field->insert(QString(c));
            clock.advance(LibraryViewModel::searchDebounceMs);
            const bool narrowed = waitForList(needle);
            rig->paint();
            typed[size_t(n)].push_back(millisecondsSince(start));
            if (!narrowed) {
                state.SkipWithError("the list did not narrow within a minute");
                return;
            }
            const std::string tag = "t" + std::to_string(n);
            state.counters[tag + "_shown"] = rows->rowCount();
            state.counters[tag + "_like_found"] = scanned;
        }
    }
    field->clear();
    clock.advance(LibraryViewModel::searchDebounceMs);
    waitForList(QString());
    rig.reset();
    // Per text the median of the runs; the mark holds for the slowest text.
    double slowest = 0, worst = 0, typedSum = 0, scanSum = 0;
    for (size_t n = 0; n < typed.size(); ++n) {
        const std::string tag = "t" + std::to_string(n);
        const double ms = median(typed[n]);
        const double likeMs = median(scans[n]);
        state.counters[tag + "_ms"] = ms;
        state.counters[tag + "_like_ms"] = likeMs;
        state.counters[tag + "_ratio"] = likeMs > 0 ? ms / likeMs : 0;
        const double worstOfText = *std::max_element(typed[n].begin(), typed[n].end());
        state.counters[tag + "_worst_ms"] = worstOfText;
        slowest = std::max(slowest, ms);
        worst = std::max(worst, worstOfText);
        typedSum += ms;
        scanSum += likeMs;
    }
    state.counters["worst_run_ms"] = worst;
    state.counters["like_scan_ms"] = scanSum / double(typed.size());
    state.counters["like_ratio"] = scanSum > 0 ? typedSum / scanSum : 0;
    reportAgainstAnchor(state, slowest, kTypedAnchorMs);
}
BENCHMARK(BM_LibrarySearchTyped)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace {
// The real library view model over the open store, typed into key by key on
// the manual clock.
class ViewModelTyping {
public:
    ViewModelTyping()
        : scope_(clock_)
        , appState_{std::make_unique<SilentRecorder>()}
        , window_(appState_)
        , vm_(DatabaseService::shared().modelContext(), appState_, window_)
        , search_(vm_.findChild<TranscriptSearch*>())
    {
    }

    // Milliseconds from the last key (the clock moved past the wait for the
    // typing to pause) until the list changed; -1 when it did not within a
    // minute. The view model narrows the list in its own handler of the
    // search's answer, which runs before this later one.
    double type(const QString& text)
    {
        QEventLoop loop;
        const auto answered = QObject::connect(search_, &TranscriptSearch::found, &loop, [&](const QString& t) {
            if (t == text)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // Key by key; an empty text is the field cleared at once.
        vm_.setSearchText(text.left(1));
        for (qsizetype n = 2; n <= text.size(); ++n)
            vm_.setSearchText(text.left(n));
        const auto start = std::chrono::steady_clock::now();
        clock_.advance(LibraryViewModel::searchDebounceMs);
        if (vm_.rows().searchText() != text)
            loop.exec();
        QObject::disconnect(answered);
        return vm_.rows().searchText() == text ? millisecondsSince(start) : -1.0;
    }
    int shown() const { return vm_.rows().rowCount(); }

private:
    ManualClock clock_;
    ManualClock::Scope scope_;
    AppState appState_;
    MainWindowViewModel window_;
    LibraryViewModel vm_;
    TranscriptSearch* search_;
};

// Waits for the time a user takes between two steps (seeing the window and
// choosing a section, choosing it and typing), the event loop running meanwhile.
void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The service started anew, its background work started as the window's
// showing starts it (with the whole-file check due or not, on the file as it
// is or first pushed out of the system's file cache), the library's view
// model made and its search emptied; then `meanwhile` (what happens before
// the user types) and `needle` typed.
struct TypedAfterRestart {
    // From the last key until the list changed; -1 when it did not.
    double ms = -1;
    // The background work was over before the typing, and before the list
    // changed; the reading ahead of the search forms before the typing.
    bool upkeepOverBefore = false;
    bool upkeepOverAfter = false;
    bool readAheadBefore = false;
    int shown = 0;
};
TypedAfterRestart typeAfterRestart(bool checkDue, bool evicted, const QString& needle, const std::function<void()>& meanwhile = {})
{
    DatabaseService::resetForTesting();
    if (checkDue)
        UserDefaults::standard().remove(QStringLiteral("store.lastIntegrityCheck"));
    else
        UserDefaults::standard().setString(QStringLiteral("store.lastIntegrityCheck"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (evicted)
        evictStoreFromCache(DatabaseService::databaseURL());
    ensureStarted();
    const QObject run;
    bool upkeepOver = false;
    bool readAhead = false;
    QObject::connect(&DatabaseService::shared(), &DatabaseService::upkeepFinished, &run, [&upkeepOver] { upkeepOver = true; });
    QObject::connect(&DatabaseService::shared(), &DatabaseService::searchFormsReadAhead, &run, [&readAhead] { readAhead = true; });
    DatabaseService::shared().startUpkeep();
    ViewModelTyping typing;
    typing.type(QString());
    if (meanwhile)
        meanwhile();
    TypedAfterRestart typed;
    typed.upkeepOverBefore = upkeepOver;
    typed.readAheadBefore = readAhead;
    typed.ms = typing.type(needle);
    QCoreApplication::processEvents();
    typed.upkeepOverAfter = upkeepOver;
    typed.shown = typing.shown();
    return typed;
}

// The texts typed into the view model over the open store, each timed from
// the last key until the list changed, against a LIKE scan of the store at
// path.
void typeIntoTheViewModel(benchmark::State& state, const QString& path)
{
    const QStringList needles{QStringLiteral("49"), QStringLiteral("Besprechung 4999"), QStringLiteral("Übergabe Prüfung Meier")};
    ViewModelTyping typing;
    std::vector<std::vector<double>> typed(size_t(needles.size())), scans(size_t(needles.size()));
    for (auto _ : state) {
        for (qsizetype n = 0; n < needles.size(); ++n) {
            typing.type(QString());
            auto start = std::chrono::steady_clock::now();
            const int scanned = likeScan(path, needles[n]);
            scans[size_t(n)].push_back(millisecondsSince(start));
            const double ms = typing.type(needles[n]);
            if (ms < 0) {
                state.SkipWithError("the list did not change within a minute");
                return;
            }
            typed[size_t(n)].push_back(ms);
            const std::string tag = "t" + std::to_string(n);
            state.counters[tag + "_shown"] = typing.shown();
            state.counters[tag + "_like_found"] = scanned;
        }
    }
    for (size_t n = 0; n < typed.size(); ++n) {
        const std::string tag = "t" + std::to_string(n);
        const double ms = median(typed[n]);
        const double likeMs = median(scans[n]);
        state.counters[tag + "_ms"] = ms;
        state.counters[tag + "_like_ms"] = likeMs;
        state.counters[tag + "_ratio"] = likeMs > 0 ? ms / likeMs : 0;
    }
    reportAgainstAnchor(state, median(typed[0]), 1.5 * median(scans[0]));
}

// A library in the earlier layout, written once under a home of the bench's
// own and kept between runs; XDG_DATA_HOME points at that home from here on
// (the caller puts it back). The path of the earlier store.
QString useEarlierLibrary(const QString& folder, int meetings)
{
    const QString home = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/../") + folder);
    const QString earlier = home + QStringLiteral("/earlier.store");
    QDir().mkpath(home + QStringLiteral("/Halvora"));
    if (storedMeetings(earlier) != meetings)
        generateStore(earlier, meetings, true);
    DatabaseService::resetForTesting();
    setenv("XDG_DATA_HOME", home.toLocal8Bit().constData(), 1);
    return earlier;
}

// The store and its side files replaced by a copy of `from`.
void replaceStore(const QString& store, const QString& from)
{
    for (const QString& p : {store, store + QStringLiteral("-wal"), store + QStringLiteral("-shm"), store + QStringLiteral(".open")})
        QFile::remove(p);
    QFile::copy(from, store);
}

// The library as a user has it after the update, open in the service: the
// earlier layout opened by the program, its indexes built and the text index
// filled after the start, the work after the start run to its end. The path
// of its store, or empty when the state was told why not. The caller puts
// XDG_DATA_HOME back.
QString openUpdatedLibrary(benchmark::State& state)
{
    ensureStarted();
    const QString earlier = useEarlierLibrary(QStringLiteral("typed-%1").arg(kMeetings), kMeetings);
    const QString path = DatabaseService::databaseURL();
    replaceStore(path, earlier);
    ensureStarted();
    {
        QEventLoop loop;
        QObject::connect(&DatabaseService::shared(), &DatabaseService::upkeepFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        DatabaseService::shared().startUpkeep();
        loop.exec();
    }
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly) || !ModelContainer::textIndexComplete(db, Transcription::entityDescription())) {
        state.SkipWithError("the text index is not whole");
        return QString();
    }
    state.counters["wal_MB"] = double(QFileInfo(path + QStringLiteral("-wal")).size()) / 1e6;
    return path;
}
// The library of the typing benches as a user has it after the update, open
// in the service while this lives; afterwards the service is closed and the
// bench's own data home back.
class UpdatedLibrary {
public:
    explicit UpdatedLibrary(benchmark::State& state)
        : ownData_(qgetenv("XDG_DATA_HOME"))
        , path_(openUpdatedLibrary(state))
    {
    }
    ~UpdatedLibrary()
    {
        DatabaseService::resetForTesting();
        setenv("XDG_DATA_HOME", ownData_.constData(), 1);
    }
    UpdatedLibrary(const UpdatedLibrary&) = delete;
    UpdatedLibrary& operator=(const UpdatedLibrary&) = delete;
    // Empty when the state was told why the library could not be made.
    const QString& path() const { return path_; }

private:
    QByteArray ownData_;
    QString path_;
};

// Milliseconds SQLite alone takes to scan the titles and transcripts for
// needle with a plain LIKE.
double timedLikeScan(const QString& path, const QString& needle)
{
    const auto start = std::chrono::steady_clock::now();
    likeScan(path, needle);
    return millisecondsSince(start);
}

// The frame of the benches that type after a restart: each run on a service
// made anew; a run whose list never changed ends the bench with that error.
template <typename Run>
void typingRuns(benchmark::State& state, const QString& path, Run run)
{
    for (auto _ : state) {
        if (path.isEmpty())
            break;
        DatabaseService::resetForTesting();
        if (!run()) {
            state.SkipWithError("the list did not change within a minute");
            break;
        }
    }
}
}

// Typing into the library's search as its view model receives it, on the
// library as a user has it after the update. The real view model, its 280 ms
// wait for the typing to pause on the manual clock; measured from the last
// key (the clock moved past the wait) until the list changed, per text the
// median of the runs, each against SQLite alone scanning the same two columns
// with a plain LIKE in the same run. The texts: two characters (below the
// index's three) that only titles hold, so every transcript is read as the
// scan reads it; a title; a phrase of common words. The mark: 1.5 times the
// scan for the two characters.
static void BM_LibrarySearchInViewModel(benchmark::State& state)
{
    const UpdatedLibrary library(state);
    if (!library.path().isEmpty())
        typeIntoTheViewModel(state, library.path());
}
BENCHMARK(BM_LibrarySearchInViewModel)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// The same two characters typed right after a start on which the whole-file
// check of the store is due: the program starts it in the background as soon
// as the window shows, and a user may type at once. Per run the service
// starts anew twice, its background work started as the window's showing
// starts it: once with the check done a moment ago (nothing beside the
// typing), once with the check due; each time the view model is built and
// "49" typed, and with the check due the LIKE scan runs beside it too. The
// anchor is the LIKE scan alone in the same run; the mark 1.5 times that for
// the typing beside the check. "check_over_early" counts runs whose check was
// over before the list changed (those measured nothing beside it).
static void BM_LibrarySearchWhileTheStoreIsChecked(benchmark::State& state)
{
    const UpdatedLibrary library(state);
    const QString& path = library.path();
    const QString needle = QStringLiteral("49");
    std::vector<double> quiet, typed, besideCheck, alone;
    int overEarly = 0;
    typingRuns(state, path, [&] {
        alone.push_back(timedLikeScan(path, needle));
        quiet.push_back(typeAfterRestart(false, false, needle).ms);
        const TypedAfterRestart beside
            = typeAfterRestart(true, false, needle, [&] { besideCheck.push_back(timedLikeScan(path, needle)); });
        state.counters["shown"] = beside.shown;
        if (beside.ms < 0 || quiet.back() < 0)
            return false;
        typed.push_back(beside.ms);
        overEarly += beside.upkeepOverAfter ? 1 : 0;
        return true;
    });
    if (!typed.empty()) {
        const double ms = median(typed), aloneMs = median(alone);
        state.counters["typed_quiet_ms"] = median(quiet);
        state.counters["typed_beside_check_ms"] = ms;
        state.counters["like_alone_ms"] = aloneMs;
        state.counters["like_beside_check_ms"] = median(besideCheck);
        state.counters["quiet_like_ratio"] = aloneMs > 0 ? median(quiet) / aloneMs : 0;
        state.counters["like_ratio"] = aloneMs > 0 ? ms / aloneMs : 0;
        state.counters["check_over_early"] = overEarly;
        reportAgainstAnchor(state, ms, 1.5 * aloneMs);
    }
}
BENCHMARK(BM_LibrarySearchWhileTheStoreIsChecked)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same two characters typed after a start that finds the store outside
// the system's file cache (after a reboot, or after other work pushed it
// out) and whose weekly whole-file check is not due: the service started
// anew on the evicted file, its background work started as the window's
// showing starts it, the library's view model made at once (the library
// chosen right after the start, which has the search forms read ahead),
// "49" typed two seconds later (a user clicking into the search field) and,
// after another cold start, at once. The anchor is the LIKE scan of a warm
// file, as a start that had read the file left it; the mark 1.5 times that
// for the typing two seconds after the start. For comparison the LIKE scan
// of the cold file. "read_ahead_over" counts runs whose reading ahead was
// over before the typing two seconds after the start.
static void BM_LibrarySearchAfterAColdStart(benchmark::State& state)
{
    const UpdatedLibrary library(state);
    const QString& path = library.path();
    const QString needle = QStringLiteral("49");
    std::vector<double> later, atOnce, likeWarm, likeCold;
    int over = 0;
    typingRuns(state, path, [&] {
        likeScan(path, needle);
        likeWarm.push_back(timedLikeScan(path, needle));
        evictStoreFromCache(path);
        likeCold.push_back(timedLikeScan(path, needle));
        const TypedAfterRestart afterTwoSeconds = typeAfterRestart(false, true, needle, [] { idleFor(2000); });
        state.counters["shown"] = afterTwoSeconds.shown;
        over += afterTwoSeconds.readAheadBefore ? 1 : 0;
        const double atOnceMs = typeAfterRestart(false, true, needle).ms;
        if (afterTwoSeconds.ms < 0 || atOnceMs < 0)
            return false;
        later.push_back(afterTwoSeconds.ms);
        atOnce.push_back(atOnceMs);
        return true;
    });
    if (!later.empty()) {
        const double anchor = median(likeWarm);
        state.counters["typed_2s_after_start_ms"] = median(later);
        state.counters["typed_at_once_ms"] = median(atOnce);
        state.counters["like_warm_ms"] = anchor;
        state.counters["like_cold_ms"] = median(likeCold);
        state.counters["like_ratio"] = anchor > 0 ? median(later) / anchor : 0;
        state.counters["at_once_vs_like_cold"] = median(likeCold) > 0 ? median(atOnce) / median(likeCold) : 0;
        state.counters["read_ahead_over"] = over;
        reportAgainstAnchor(state, median(later), 1.5 * anchor);
    }
}
BENCHMARK(BM_LibrarySearchAfterAColdStart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

namespace {
// The argument that makes the bench the child process of
// BM_LibraryOpeningsAfterStart.
constexpr char kOpeningsChild[] = "--library-openings-child";


// In a process of its own, started as the program starts: the store opened,
// the main window shown on the welcome section, the store's work for after
// the window started; a second later the library chosen, then the welcome
// section and the library again five times. Prints the first opening and
// the median of the later ones, each until the list's first screen is painted.
int libraryOpeningsChild()
{
    ensureStarted();
    std::vector<double> later;
    double first = 0;
    int shown = 0;
    {
        MainWindowRig rig;
        rig.paint();
        DatabaseService::shared().startUpkeep();
        idleFor(1000);
        auto start = std::chrono::steady_clock::now();
        rig.choose(SidebarSection::library);
        rig.paint();
        first = millisecondsSince(start);
        shown = rowsOnScreen(rig.libraryList());
        for (int i = 0; i < 5; ++i) {
            rig.choose(SidebarSection::welcome);
            MainWindowRig::settle();
            rig.paint();
            idleFor(200);
            start = std::chrono::steady_clock::now();
            rig.choose(SidebarSection::library);
            rig.paint();
            later.push_back(millisecondsSince(start));
        }
    }
    std::printf("first_ms=%.3f later_ms=%.3f rows_on_screen=%d\n", first, median(later), shown);
    std::fflush(stdout);
    // A clean end, as the program's: the next start need not check the file.
    DatabaseService::checkpoint();
    DatabaseService::resetForTesting();
    return 0;
}

// What the list shows, read by SQLite alone: the narrow columns of every
// meeting, newest meeting first, and the names of the companies linked to
// the meetings.
double plainListQueryMs(const QString& path)
{
    const auto start = std::chrono::steady_clock::now();
    SqliteDatabase db;
    db.open(path, SqliteDatabase::Mode::ReadOnly);
    qint64 bytes = 0;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT ZID, ZTITLE, ZMEETINGDATE, ZCREATEDAT, ZDURATION, ZSTATUSRAW, ZPROCESSEDAT "
                                                   "FROM ZTRANSCRIPTION %1 ORDER BY ZMEETINGDATE DESC")
                                        .arg(ModelContainer::narrowIndexClause(db, Transcription::entityDescription())));
    while (st.step())
        bytes += st.columnBytes(1).size();
    st = db.prepare(QStringLiteral("SELECT l.Z_3TRANSCRIPTIONS, c.ZNAME FROM Z_1TRANSCRIPTIONS l JOIN ZCUSTOMER c ON c.Z_PK = l.Z_1CUSTOMERS"));
    while (st.step())
        bytes += st.columnBytes(1).size();
    benchmark::DoNotOptimize(bytes);
    return millisecondsSince(start);
}
}

// The first opening of the library section after a start, the one every
// user meets, against 200 ms (later openings take that long at 50 000
// meetings); beside it the later openings of the same process and SQLite
// alone reading what the list shows. Each run starts the bench anew as a
// process of its own (libraryOpeningsChild).
static void BM_LibraryOpeningsAfterStart(benchmark::State& state)
{
    constexpr double kOpenAnchorMs = 200;
    // The store is left as a clean end leaves it, so the child's start opens
    // it as the program's next start would.
    ensureStarted();
    const QString path = DatabaseService::databaseURL();
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    DatabaseService::checkpoint();
    DatabaseService::resetForTesting();
    std::vector<double> firsts, laters, queries;
    int shown = 0;
    for (auto _ : state) {
        queries.push_back(plainListQueryMs(path));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            {QLatin1String(kOpeningsChild), QStringLiteral("--keep-store=") + dataHome, QStringLiteral("--meetings=%1").arg(kMeetings),
                QStringLiteral("--utterances=%1").arg(kUtterances)});
        if (!child.waitForFinished(600000) || child.exitCode() != 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        const QByteArray out = child.readAllStandardOutput();
        for (const QByteArray& line : out.split('\n')) {
            if (!line.startsWith("first_ms="))
                continue;
            for (const QByteArray& field : line.split(' ')) {
                const QList<QByteArray> kv = field.split('=');
                if (kv.size() != 2)
                    continue;
                if (kv[0] == "first_ms")
                    firsts.push_back(kv[1].toDouble());
                else if (kv[0] == "later_ms")
                    laters.push_back(kv[1].toDouble());
                else if (kv[0] == "rows_on_screen")
                    shown = kv[1].toInt();
            }
        }
    }
    if (firsts.empty() || shown == 0) {
        state.SkipWithError("the library list showed no rows");
        return;
    }
    state.counters["meetings"] = kMeetings;
    state.counters["rows_on_screen"] = shown;
    state.counters["first_ms"] = median(firsts);
    state.counters["first_worst_ms"] = *std::max_element(firsts.begin(), firsts.end());
    state.counters["later_ms"] = median(laters);
    state.counters["plain_sql_ms"] = median(queries);
    state.counters["first_vs_later"] = median(laters) > 0 ? median(firsts) / median(laters) : 0;
    reportAgainstAnchor(state, median(firsts), kOpenAnchorMs);
}
BENCHMARK(BM_LibraryOpeningsAfterStart)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The welcome page's four figures, counted from the file as the page does at
// every start, against SQLite reading only the meetings' statuses and
// durations; pages read beside the time.
static void BM_WelcomeFigures(benchmark::State& state)
{
    ensureStarted();
    const QString path = DatabaseService::databaseURL();
    double figuresMs = 0, anchorMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WelcomeStatsStore::count(path).totalWords);
        figuresMs += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        SqliteDatabase db;
        db.open(path, SqliteDatabase::Mode::ReadOnly);
        benchmark::DoNotOptimize(db.scalarInt(QStringLiteral("SELECT COUNT(*) + SUM(ZDURATION) FROM ZTRANSCRIPTION WHERE ZSTATUSRAW = 'complete'")));
        anchorMs += millisecondsSince(start);
    }
    reportAgainstAnchor(state, figuresMs / double(state.iterations()), anchorMs / double(state.iterations()));
}
BENCHMARK(BM_WelcomeFigures)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// utterances() read twice on a 3 000-utterance meeting, held against one
// decode of the same data: a ratio near 1 means the second read decoded nothing.
static void BM_LongMeetingUtterancesReadTwice(benchmark::State& state)
{
    const QByteArray json = utterancesJson(1, kLongMeetingUtterances);
    double decodeMs = 0;
    double twiceMs = 0;
    for (auto _ : state) {
        auto t = Transcription::create(QStringLiteral("Lang"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setUtterancesData(json);
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Utterance::decodeList(json).size());
        decodeMs += millisecondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(t->utterances().size());
        benchmark::DoNotOptimize(t->utterances().size());
        twiceMs += millisecondsSince(start);
    }
    reportAgainstAnchor(state, twiceMs / double(state.iterations()), decodeMs / double(state.iterations()));
}
BENCHMARK(BM_LongMeetingUtterancesReadTwice)->Unit(benchmark::kMillisecond);

namespace {
// SQLite alone building the text index of the store at path from the same
// search forms, folded beforehand and not timed: its milliseconds.
double sqliteBuildsTheSameIndex(const QString& path, const QString& scratch)
{
    for (const QString& p : {scratch, scratch + QStringLiteral("-wal"), scratch + QStringLiteral("-shm")})
        QFile::remove(p);
    SqliteDatabase source;
    source.open(path, SqliteDatabase::Mode::ReadOnly);
    SqliteDatabase db;
    db.open(scratch, SqliteDatabase::Mode::ReadWriteCreate);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE folded (id INTEGER PRIMARY KEY, title, text); BEGIN"));
    {
        SqliteStatement read = source.prepare(QStringLiteral("SELECT Z_PK, ZTITLE, ZTRANSCRIPTTEXT FROM ZTRANSCRIPTION"));
        SqliteStatement write = db.prepare(QStringLiteral("INSERT INTO folded VALUES (?1, ?2, ?3)"));
        while (read.step()) {
            write.reset();
            write.bindInt(1, read.columnInt(0));
            write.bindText(2, TextRules::searchKey(read.columnText(1)));
            write.bindText(3, TextRules::searchKey(read.columnText(2)));
            write.execute();
        }
    }
    db.exec(QStringLiteral("COMMIT; PRAGMA wal_checkpoint(TRUNCATE)"));
    const auto start = std::chrono::steady_clock::now();
    db.exec(QStringLiteral("BEGIN; CREATE VIRTUAL TABLE s USING fts5(title, text, tokenize = 'trigram case_sensitive 1'); "
                           "INSERT INTO s (rowid, title, text) SELECT id, title, text FROM folded; COMMIT"));
    const double ms = millisecondsSince(start);
    db.close();
    for (const QString& p : {scratch, scratch + QStringLiteral("-wal"), scratch + QStringLiteral("-shm")})
        QFile::remove(p);
    return ms;
}
}

// The first start after the update over a library of the earlier layout (no
// text index, no covering index): from the start to the main window shown
// and painted, against twice a warm start of the same library once it is
// upgraded (pages_read_ahead: the pages the opening took from the threads
// that read the meeting table ahead of it); and the filling of the text
// index that follows in the background once the window is up, against SQLite
// alone building the same index from the same folded text. 5 000 meetings; 50 000 as well with
// HALVORA_BENCH_UPGRADE_50000=1 (about 10 GB on disk and half an hour).
// HALVORA_BENCH_WINDOW_ONLY=1 leaves out the text index and its anchor.
static void BM_FirstStartAfterTheUpdate(benchmark::State& state)
{
    const int meetings = int(state.range(0));
    if (meetings > 5000 && !qEnvironmentVariableIsSet("HALVORA_BENCH_UPGRADE_50000")) {
        state.SkipWithError("50 000 meetings only with HALVORA_BENCH_UPGRADE_50000=1");
        return;
    }
    // The window once beforehand, over the bench's own library: the first
    // window of a process sets up fonts and styles, which both starts
    // measured below would otherwise not share.
    ensureStarted();
    { MainWindowRig warmUp; }
    const QByteArray ownData = qgetenv("XDG_DATA_HOME");
    const QString earlier = useEarlierLibrary(QStringLiteral("upgrade-%1").arg(meetings), meetings);
    const QString home = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString store = home + QStringLiteral("/Halvora/Halvora.store");
    // HALVORA_BENCH_WINDOW_ONLY=1: the window and the warm starts, without
    // waiting for the text index or building the anchor's.
    const bool windowOnly = qEnvironmentVariableIsSet("HALVORA_BENCH_WINDOW_ONLY");
    auto covered = [&store] {
        SqliteDatabase db;
        return db.open(store, SqliteDatabase::Mode::ReadOnly) && ModelContainer::hasNarrowIndex(db, Transcription::entityDescription());
    };
    double windowMs = 0, indexMs = 0, warmMs = 0, anchorMs = 0;
    // Pages the opening took from the threads reading ahead of it.
    qint64 readAhead = 0;
    for (auto _ : state) {
        replaceStore(store, earlier);
        // The library has been on the disk for long when the update comes:
        // the copy's writes are not left for the start's first commit to wait for.
        flushToDisk(store);
        const qint64 readAheadBefore = PagePrefetch::pagesServed();
        auto start = std::chrono::steady_clock::now();
        DatabaseService::start();
        {
            MainWindowRig rig;
            rig.paint();
            windowMs = millisecondsSince(start);
            readAhead = PagePrefetch::pagesServed() - readAheadBefore;
            start = std::chrono::steady_clock::now();
            bool filled = false;
            QObject::connect(&DatabaseService::shared(), &DatabaseService::textIndexProgress, &rig.window,
                [&filled](qint64 indexed, qint64 rows) { filled = indexed >= rows; });
            DatabaseService::shared().startUpkeep();
            while (!filled && !windowOnly)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            indexMs = millisecondsSince(start);
            // Only the covering index, which the warm starts below read.
            while (windowOnly && !covered())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
            DatabaseService::shared().stopUpkeep();
        }
        // The same library once upgraded, warm: the best of three starts.
        warmMs = 1e9;
        for (int i = 0; i < 3; ++i) {
            DatabaseService::checkpoint();
            DatabaseService::resetForTesting();
            start = std::chrono::steady_clock::now();
            DatabaseService::start();
            MainWindowRig rig;
            rig.paint();
            warmMs = std::min(warmMs, millisecondsSince(start));
        }
        if (!windowOnly)
            anchorMs = sqliteBuildsTheSameIndex(store, home + QStringLiteral("/anchor.db"));
    }
    DatabaseService::resetForTesting();
    setenv("XDG_DATA_HOME", ownData.constData(), 1);
    state.counters["meetings"] = meetings;
    state.counters["window_ms"] = windowMs;
    state.counters["warm_upgraded_ms"] = warmMs;
    state.counters["pages_read_ahead"] = double(readAhead);
    state.counters["index_fill_ms"] = indexMs;
    state.counters["sqlite_fts_build_ms"] = anchorMs;
    state.counters["index_ratio"] = anchorMs > 0 ? indexMs / anchorMs : 0;
    reportAgainstAnchor(state, windowMs, 2 * warmMs);
}
BENCHMARK(BM_FirstStartAfterTheUpdate)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

namespace {
// A start of the library, its work after the window to the end, and the quit.
void startRunUpkeepAndQuit()
{
    ensureStarted();
    QEventLoop loop;
    QObject::connect(&DatabaseService::shared(), &DatabaseService::upkeepFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    DatabaseService::shared().startUpkeep();
    loop.exec();
    DatabaseService::checkpoint();
    DatabaseService::resetForTesting();
}
}

// The pages a start reads in all (the opening, the work after the window to
// its end, the quit) once the weekly check of the whole file is done, against
// twice what the opening needs (SQLite alone reading the narrow columns).
// The start before it, which checks the file, is not counted.
static void BM_PagesReadByALaterStart(benchmark::State& state)
{
    const QString path = DatabaseService::databaseURL();
    DatabaseService::checkpoint();
    DatabaseService::resetForTesting();
    UserDefaults::standard().remove(QStringLiteral("store.lastIntegrityCheck"));
    startRunUpkeepAndQuit();
    const bool checked = UserDefaults::standard().contains(QStringLiteral("store.lastIntegrityCheck"));
    qint64 pages = 0;
    for (auto _ : state) {
        const qint64 before = FileReads::byThisProcess();
        startRunUpkeepAndQuit();
        pages = (FileReads::byThisProcess() - before) / 4096;
    }
    const int anchor = readNarrowColumns(path);
    state.counters["pages"] = double(pages);
    state.counters["opening_pages"] = anchor;
    state.counters["checked_before"] = checked ? 1 : 0;
    state.counters["pages_ratio"] = anchor > 0 ? double(pages) / (2.0 * anchor) : 0;
}
BENCHMARK(BM_PagesReadByALaterStart)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // "--meetings=N" is ours; the rest goes to the benchmark library.
    int kept = 1;
    QByteArray keepDir;
    if (qEnvironmentVariableIntValue("HALVORA_BENCH_MEETINGS") > 0)
        kMeetings = qEnvironmentVariableIntValue("HALVORA_BENCH_MEETINGS");
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--meetings=", 11) == 0)
            kMeetings = std::max(1, std::atoi(argv[i] + 11));
        else if (std::strncmp(argv[i], "--utterances=", 13) == 0)
            kUtterances = std::max(1, std::atoi(argv[i] + 13));
        else if (std::strncmp(argv[i], "--keep-store=", 13) == 0)
            keepDir = QByteArray(argv[i] + 13);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    BenchHome home;
    if (!keepDir.isEmpty())
        setenv("XDG_DATA_HOME", QDir(QString::fromLocal8Bit(keepDir)).absolutePath().toLocal8Bit().constData(), 1);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Halvora"));
    Theme::shared().install();
    const QString store = Paths::dataDir() + QStringLiteral("/Halvora.store");
    if (keepDir.isEmpty() || storedMeetings(store) != kMeetings)
        generateStore(store);
    markMigrationsDone();
    // Past the first-run wizard: the main window as a user of this library sees it.
    UserDefaults::standard().setBool(QStringLiteral("onboarding.completed"), true);
    UserDefaults::standard().sync();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kOpeningsChild) == 0)
            return libraryOpeningsChild();
    const int result = runBenchmarks(argc, argv);
    DatabaseService::resetForTesting();
    return result;
}
