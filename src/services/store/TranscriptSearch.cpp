#include "services/store/TranscriptSearch.h"

#include "services/store/ByteSearch.h"

#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/StopSignal.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

TranscriptSearch::TranscriptSearch(ModelContext& context, QObject* parent)
    : QObject(parent)
    , context_(context)
{
}

namespace {
// Slices of one search run here, apart from the pool the search itself runs
// in, so a search never waits for a thread its own slices hold.
QThreadPool& searchPool()
{
    static QThreadPool pool;
    return pool;
}
}

TranscriptSearch::~TranscriptSearch()
{
    if (stop_)
        stop_->raise();
}

namespace {
// library_contains(text, search): 1 when the text contains the search the way
// the library's search field means it; NULL text contains nothing.
void containsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // A scan of every row (the index not filled yet) calls this once a row
    // and reads a transcript for it: on a cold disk a row takes milliseconds,
    // and the progress handler looks only every few thousand steps.
    if (const auto* stop = static_cast<const std::atomic_bool*>(sqlite3_user_data(context)); stop && stop->load(std::memory_order_relaxed)) {
        sqlite3_result_error_code(context, SQLITE_INTERRUPT);
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!bytes || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const qsizetype length = sqlite3_value_bytes(argv[0]);
    std::unique_ptr<ByteSearch::Needle> fresh;
    auto* needle = static_cast<ByteSearch::Needle*>(sqlite3_get_auxdata(context, 1));
    if (!needle) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        fresh = std::make_unique<ByteSearch::Needle>(QString::fromUtf8(n, sqlite3_value_bytes(argv[1])));
        needle = fresh.get();
    }
    const bool found = needle->text.isEmpty() || ByteSearch::contains(bytes, length, *needle);
    // SQLite may drop the prepared needle at once; it is not used after this.
    if (fresh)
        sqlite3_set_auxdata(context, 1, fresh.release(), [](void* p) { delete static_cast<ByteSearch::Needle*>(p); });
    sqlite3_result_int(context, found ? 1 : 0);
}
}

bool TranscriptSearch::registerFunction(const SqliteDatabase& db, const std::atomic_bool* stop)
{
    return sqlite3_create_function_v2(db.handle(), "library_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
               const_cast<std::atomic_bool*>(stop), &containsFunction,
               nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

namespace {
bool isCancelled(const std::atomic_bool* cancelled) { return cancelled && cancelled->load(std::memory_order_relaxed); }


// The runs of three characters the index keeps of a search form, each once.
QList<QByteArray> runsOfThree(const QString& key)
{
    const QList<uint> chars = key.toUcs4();
    QList<QByteArray> runs;
    for (qsizetype i = 0; i + 3 <= chars.size(); ++i) {
        const QByteArray run = QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData() + i), 3).toUtf8();
        if (!runs.contains(run))
            runs << run;
    }
    return runs;
}

// Where the search forms are kept: the index, its copy of every searched
// column (the forms themselves, already folded), and the rows whose forms
// hold a combining mark.
struct SearchTables {
    SearchTables(const SqliteDatabase& db, const EntityDescription& e)
        : table(SqliteDatabase::quoteIdentifier(e.table()))
        , search(SqliteDatabase::quoteIdentifier(e.searchTable()))
        , formsName(e.searchTable() + QStringLiteral("_content"))
        , forms(SqliteDatabase::quoteIdentifier(formsName))
        , info(SqliteDatabase::quoteIdentifier(e.textInfoTable()))
        , narrow(ModelContainer::narrowIndexClause(db, e))
        , columns(int(e.searchedAttributes.size()))
    {
        for (int c = 0; c < columns; ++c)
            formColumns << QStringLiteral("c%1").arg(c);
    }
    QString table;
    QString search;
    QString formsName;
    QString forms;
    QString info;
    // "INDEXED BY" the covering index, or nothing while it is being built.
    QString narrow;
    int columns;
    // The copy's columns, in the order of the searched attributes.
    QStringList formColumns;
};

// The index walks the positions of every run of three of the search form in
// every row that holds it; reading the copied forms stops at a row's first
// find. A common word has hundreds of positions in every meeting and a find
// near each one's start; a rare one few positions and no find. Both costs
// are judged on rows spread over the file, in bytes read, a position
// counting as many bytes as it costs to walk one.
constexpr int kSampleRows = 24;
constexpr qint64 kPositionBytes = 32;
// Positions in a row that lacks a run cost this much less: read, not matched.
constexpr double kPassedPositions = 8;
// The page that holds a row's start, read by either.
constexpr qint64 kRowBytes = 4096;
// Of a long form only the head is read and counted for the whole.
constexpr qsizetype kSampleHead = 8192;

// Reads one copied form a piece at a time and stops at the first find: a
// word every meeting holds is found on the form's first page.
class FormReader {
public:
    FormReader(const SqliteDatabase& db, const QString& table, const QString& column)
        : db_(db)
        , table_(table.toUtf8())
        , column_(column.toUtf8())
    {
    }
    ~FormReader() { close(); }
    FormReader(const FormReader&) = delete;
    FormReader& operator=(const FormReader&) = delete;

    bool contains(qint64 row, const QByteArray& needle)
    {
        if (!moveTo(row))
            return false;
        const qsizetype size = sqlite3_blob_bytes(blob_);
        const qsizetype keep = needle.size() - 1;
        qsizetype kept = 0;
        for (qsizetype offset = 0; offset < size;) {
            // The first page alone, then pieces that double up to a largest.
            const qsizetype take = std::min(offset == 0 ? kFirstPiece : std::min(offset, kLargestPiece), size - offset);
            if (buffer_.size() < kept + take)
                buffer_.resize(kept + take);
            if (sqlite3_blob_read(blob_, buffer_.data() + kept, int(take), int(offset)) != SQLITE_OK)
                return false;
            const qsizetype have = kept + take;
            if (ByteSearch::findEnd(buffer_.constData(), have, needle) >= 0)
                return true;
            // A find may begin in this piece and end in the next.
            kept = std::min(keep, have);
            std::memmove(buffer_.data(), buffer_.constData() + have - kept, size_t(kept));
            offset += take;
        }
        return false;
    }

    // Reads the row's whole form and lets it go; its length.
    qsizetype readThrough(qint64 row)
    {
        if (!moveTo(row))
            return 0;
        const qsizetype size = sqlite3_blob_bytes(blob_);
        buffer_.resize(std::max(buffer_.size(), std::min(size, kLargestPiece)));
        for (qsizetype offset = 0; offset < size;) {
            const qsizetype take = std::min(kLargestPiece, size - offset);
            if (sqlite3_blob_read(blob_, buffer_.data(), int(take), int(offset)) != SQLITE_OK)
                return offset;
            offset += take;
        }
        return size;
    }

    // The first bytes of the row's form, and in size the length of all of it.
    QByteArrayView head(qint64 row, qsizetype bytes, qsizetype* size)
    {
        *size = 0;
        if (!moveTo(row))
            return {};
        *size = sqlite3_blob_bytes(blob_);
        const qsizetype take = std::min(bytes, *size);
        buffer_.resize(std::max(buffer_.size(), take));
        if (sqlite3_blob_read(blob_, buffer_.data(), int(take), 0) != SQLITE_OK)
            return {};
        return QByteArrayView(buffer_.constData(), take);
    }

private:
    static constexpr qsizetype kFirstPiece = 4096;

    bool moveTo(qint64 row)
    {
        if (blob_ && sqlite3_blob_reopen(blob_, row) != SQLITE_OK)
            close();
        if (!blob_ && sqlite3_blob_open(db_.handle(), "main", table_.constData(), column_.constData(), row, 0, &blob_) != SQLITE_OK) {
            close();
            return false;
        }
        return true;
    }
    static constexpr qsizetype kLargestPiece = 64 * 1024;

    void close()
    {
        if (blob_)
            sqlite3_blob_close(blob_);
        blob_ = nullptr;
    }

    const SqliteDatabase& db_;
    QByteArray table_;
    QByteArray column_;
    sqlite3_blob* blob_ = nullptr;
    QByteArray buffer_;
};

bool indexIsCheaper(const SqliteDatabase& db, const SearchTables& tables, const QString& key, qint64 highest)
{
    const QList<QByteArray> runs = runsOfThree(key);
    const QByteArray needle = key.toUtf8();
    // Short forms whole; of the long last one its head, counted for all of it.
    QStringList read;
    for (int c = 0; c + 1 < tables.columns; ++c)
        read << tables.formColumns[c];
    const QString lastColumn = tables.formColumns.last();
    read << QStringLiteral("typeof(%1) = 'text'").arg(lastColumn);
    FormReader reader(db, tables.formsName, lastColumn);
    SqliteStatement st = db.prepare(
        QStringLiteral("SELECT id, %1 FROM %2 WHERE id >= ?1 ORDER BY id LIMIT 1").arg(read.join(QStringLiteral(", ")), tables.forms));
    double walked = 0;
    double scanned = 0;
    qint64 last = -1;
    for (int i = 0; i < kSampleRows && st.isValid(); ++i) {
        st.reset();
        st.bindInt(1, highest * i / kSampleRows + 1);
        if (!st.step())
            break;
        const qint64 id = st.columnInt(0);
        if (id == last)
            continue;
        last = id;
        scanned += kRowBytes;
        // Positions per run in this row, over all its forms.
        std::vector<double> positions(size_t(runs.size()), 0.0);
        bool found = false;
        for (int c = 1; c < tables.columns; ++c) {
            const QByteArrayView form = st.columnBytes(c);
            for (qsizetype r = 0; r < runs.size(); ++r)
                positions[size_t(r)] += double(ByteSearch::occurrences(form, runs[r]));
            found = found || ByteSearch::findEnd(form.data(), form.size(), needle) >= 0;
        }
        if (st.columnInt(tables.columns)) {
            qsizetype size = 0;
            const QByteArrayView head = reader.head(id, kSampleHead, &size);
            if (!head.isEmpty()) {
                for (qsizetype r = 0; r < runs.size(); ++r)
                    positions[size_t(r)] += double(ByteSearch::occurrences(head, runs[r])) * double(size) / double(head.size());
                if (!found) {
                    const qsizetype end = ByteSearch::findEnd(head.data(), head.size(), needle);
                    found = end >= 0;
                    scanned += double(found ? end : size);
                }
            }
        }
        // The index matches positions only in rows that hold every run; in
        // the others it reads them past.
        double all = 0;
        bool everyRun = true;
        for (const double p : positions) {
            all += p;
            everyRun = everyRun && p > 0;
        }
        walked += everyRun ? all : all / kPassedPositions;
    }
    return walked * kPositionBytes < scanned;
}


// Every row from first to last that the forms route reads, in key order: its
// id and meeting id, its short forms (the title), which sit on the row's own
// page, and whether it has the last and long one, the transcript, which is
// read apart. Rows whose forms hold a combining mark are left out: the full
// rule judges those.
SqliteStatement formRows(const SqliteDatabase& db, const SearchTables& tables, qint64 first, qint64 last)
{
    QStringList read;
    for (int c = 0; c + 1 < tables.columns; ++c)
        read << QStringLiteral("s.") + tables.formColumns[c];
    read << QStringLiteral("typeof(s.%1) = 'text'").arg(tables.formColumns.last());
    SqliteStatement st = db.prepare(QStringLiteral("SELECT s.id, t.ZID, %1 FROM %2 s CROSS JOIN %3 w ON w.Z_PK = s.id CROSS JOIN %4 t %5 "
                                                   "ON t.Z_PK = s.id WHERE s.id BETWEEN ?1 AND ?2 AND w.ZMARKS = 0")
                                        .arg(read.join(QStringLiteral(", ")), tables.forms, tables.info, tables.table, tables.narrow));
    st.bindInt(1, first);
    st.bindInt(2, last);
    return st;
}

// The ids of the rows from first to last whose copied forms contain needle,
// a search form; rows whose forms hold a combining mark are left to the full
// rule.
QSet<QUuid> scanForms(const SqliteDatabase& db, const SearchTables& tables, const QByteArray& needle, qint64 first, qint64 last,
    const std::atomic_bool* cancelled)
{
    QSet<QUuid> ids;
    // The transcript through the reader, which stops at the first find.
    FormReader reader(db, tables.formsName, tables.formColumns.last());
    SqliteStatement st = formRows(db, tables, first, last);
    while (st.isValid() && !isCancelled(cancelled) && st.step()) {
        bool found = false;
        for (int c = 0; c + 1 < tables.columns && !found; ++c) {
            const QByteArrayView form = st.columnBytes(2 + c);
            found = ByteSearch::findEnd(form.data(), form.size(), needle) >= 0;
        }
        if (!found && st.columnInt(1 + tables.columns))
            found = reader.contains(st.columnInt(0), needle);
        if (found)
            ids.insert(QUuid::fromRfc4122(st.columnBlob(1)));
    }
    return ids;
}
}

namespace {
// A connection of the search's own that its stop reaches: the flag for the
// loops and the containment function, the interrupt for whatever statement
// runs, so a search stopped by the quit ends within a row.
struct SearchConnection {
    SqliteDatabase db;
    std::optional<StopSignal::Watch> watch;

    bool open(const QString& path, StopSignal* stop)
    {
        if (!db.open(path, SqliteDatabase::Mode::ReadOnly) || !TranscriptSearch::registerFunction(db, stop ? stop->flag() : nullptr))
            return false;
        if (stop) {
            db.stopWhen(stop->flag());
            watch.emplace(stop, db);
        }
        return true;
    }
};
}

QSet<QUuid> TranscriptSearch::searchFile(const QString& path, const QString& text, StopSignal* stop, Route route,
    const std::function<void(const QSet<QUuid>&)>& soFar)
{
    QSet<QUuid> ids;
    const std::atomic_bool* cancelled = stop ? stop->flag() : nullptr;
    SearchConnection connection;
    if (text.isEmpty() || isCancelled(cancelled) || !connection.open(path, stop))
        return ids;
    const SqliteDatabase& db = connection.db;
    const EntityDescription& e = Transcription::entityDescription();
    const QString table = SqliteDatabase::quoteIdentifier(e.table());
    const QString title = SqliteDatabase::quoteIdentifier(e.attributes[Transcription::Title].column());
    const QString transcript = SqliteDatabase::quoteIdentifier(e.attributes[Transcription::TranscriptText].column());
    auto collect = [&ids](SqliteStatement& st) {
        while (st.isValid() && st.step())
            ids.insert(QUuid::fromRfc4122(st.columnBlob(0)));
    };
    // A file whose index is not filled yet (or has none) is searched in
    // every row: the index and its kept forms are whole only once filled.
    const bool indexed = ModelContainer::textIndexComplete(db, e);
    if (!indexed) {
        // Every row comes back, not only the finds: a find waiting to be said
        // is said once its time has come, not only when a later find arrives
        // (minutes later in a large library, or never before the answer).
        SqliteStatement st = db.prepare(QStringLiteral("SELECT ZID, library_contains(%2, ?1) OR library_contains(%3, ?1) FROM %1")
                                            .arg(table, title, transcript));
        st.bindText(1, text);
        // Reading every row of a large library takes minutes: the finds are
        // shown as they come rather than all at the end.
        std::optional<qint64> lastSaid;
        QSet<QUuid> fresh;
        while (st.isValid() && st.step()) {
            if (st.columnInt(1) != 0) {
                const QUuid id = QUuid::fromRfc4122(st.columnBlob(0));
                ids.insert(id);
                fresh.insert(id);
            }
            if (!soFar || fresh.isEmpty())
                continue;
            const qint64 now = Clock::shared().monotonicMs();
            if (!lastSaid || now - *lastSaid >= soFarEveryMs) {
                soFar(fresh);
                fresh.clear();
                lastSaid = now;
            }
        }
        return ids;
    }
    const SearchTables tables(db, e);
    const QString key = TextRules::searchKey(text);
    const qint64 highest = db.scalarInt(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(tables.search)).value_or(0);
    // The index works on runs of three characters: a shorter text is looked
    // for in the copied forms, and so is one the index would walk longer for
    // than the copies take to read.
    const bool indexable = key.toUcs4().size() >= 3;
    if (!indexable || route == Route::cheapest)
        route = indexable && indexIsCheaper(db, tables, key, highest) ? Route::index : Route::forms;
    // The forms hold the text where no combining mark follows a find, and
    // rows without marks hold none: those are answered by the forms alone, the
    // few others by the full rule.
    const QString sql = QStringLiteral("SELECT t.ZID FROM %1 s JOIN %2 w ON w.Z_PK = s.rowid JOIN %3 t %4 "
                                       "ON t.Z_PK = s.rowid WHERE %1 MATCH ?1 AND s.rowid BETWEEN ?2 AND ?3 AND w.ZMARKS = 0")
                            .arg(tables.search, tables.info, tables.table, tables.narrow);
    // One phrase, quoted: the text's characters stand for themselves.
    const QString phrase = QLatin1Char('"') + QString(key).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    const QByteArray needle = key.toUtf8();
    // Slices of the rows are searched side by side, each on a connection of
    // its own: either route spends most of its time fetching pages one by one
    // from the system's file cache, which readers on several cores do at once.
    const int slices = int(std::clamp<qint64>(highest / 2000, 1, std::max(1, std::min(QThread::idealThreadCount(), 4))));
    auto searchRows = [&](const SqliteDatabase& on, qint64 first, qint64 last) {
        if (route == Route::forms)
            return scanForms(on, tables, needle, first, last, cancelled);
        QSet<QUuid> part;
        SqliteStatement st = on.prepare(sql);
        st.bindText(1, phrase);
        st.bindInt(2, first);
        st.bindInt(3, last);
        while (st.isValid() && st.step())
            part.insert(QUuid::fromRfc4122(st.columnBlob(0)));
        return part;
    };
    auto searchSlice = [&](int slice) {
        SearchConnection own;
        if (!own.open(path, stop))
            return QSet<QUuid>();
        return searchRows(own.db, highest * slice / slices + 1, highest * (slice + 1) / slices);
    };
    if (slices == 1) {
        ids.unite(searchRows(db, 0, highest));
    } else {
        std::vector<QFuture<QSet<QUuid>>> running;
        for (int slice = 1; slice < slices; ++slice)
            running.push_back(QtConcurrent::run(&searchPool(), searchSlice, slice));
        ids.unite(searchRows(db, 0, highest / slices));
        for (auto& f : running)
            ids.unite(f.result());
    }
    SqliteStatement markedRows = db.prepare(QStringLiteral("SELECT t.ZID FROM %1 w JOIN %2 t ON t.Z_PK = w.Z_PK WHERE w.ZMARKS <> 0 "
                                                           "AND (library_contains(t.%3, ?1) OR library_contains(t.%4, ?1))")
                                                .arg(tables.info, table, title, transcript));
    markedRows.bindText(1, text);
    collect(markedRows);
    return ids;
}

qint64 TranscriptSearch::readFormsAhead(const QString& path, const std::atomic_bool* stop, qint64 budget)
{
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly))
        return 0;
    db.stopWhen(stop);
    const EntityDescription& e = Transcription::entityDescription();
    // Until the index is filled a search reads the rows themselves.
    if (!ModelContainer::textIndexComplete(db, e))
        return 0;
    const SearchTables tables(db, e);
    FormReader reader(db, tables.formsName, tables.formColumns.last());
    SqliteStatement st = formRows(db, tables, 0, std::numeric_limits<qint64>::max());
    qint64 bytes = 0;
    while (bytes < budget && st.isValid() && !isCancelled(stop) && st.step()) {
        bytes += kRowBytes;
        if (st.columnInt(1 + tables.columns))
            bytes += reader.readThrough(st.columnInt(0));
    }
    return bytes;
}

void TranscriptSearch::search(const QString& text)
{
    const quint64 generation = ++generation_;
    if (text.isEmpty()) {
        if (stop_)
            stop_->raise();
        emit found(text, {});
        return;
    }
    // What the file does not know yet: meetings changed or added since the last
    // save are judged by their text in memory.
    QSet<QUuid> unsaved;
    QSet<QUuid> unsavedMatches;
    // Meetings that still wait to be read have no changes in memory; a look
    // for them would read them all here.
    const bool waiting = context_.waitsToRead(Transcription::entityDescription().index);
    for (const auto& t : waiting ? std::vector<std::shared_ptr<Transcription>> {}
                                 : context_.fetch<Transcription>([](const Transcription& t) { return t.hasChanges(); })) {
        unsaved.insert(t->id());
        if (TextRules::caseInsensitiveContains(t->title(), text))
            unsavedMatches.insert(t->id());
        else if (const auto transcript = t->transcriptText(); transcript && TextRules::caseInsensitiveContains(*transcript, text))
            unsavedMatches.insert(t->id());
    }
    // The finds made since the last result, until the last one, the answer;
    // a search that finds thousands keeps each of them once.
    struct Finds {
        QSet<QUuid> ids;
        bool whole = false;
    };
    auto* watcher = new QFutureWatcher<Finds>(this);
    auto soFar = std::make_shared<QSet<QUuid>>(unsavedMatches);
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher, generation, text, unsaved, unsavedMatches, soFar](int at) {
        if (generation != generation_)
            return;
        Finds finds = watcher->resultAt(at);
        finds.ids.subtract(unsaved);
        if (finds.whole) {
            emit found(text, finds.ids.unite(unsavedMatches));
            return;
        }
        soFar->unite(finds.ids);
        emit foundSoFar(text, *soFar);
    });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    if (stop_)
        stop_->raise();
    stop_ = WorkStop::create();
    // The quit ends a search as a newer search does: its stop is the pool's.
    watcher->setFuture(WorkPool::shared().runReporting<Finds>(stop_, [path = context_.container().path(), text](QPromise<Finds>& promise) {
        const auto soFar = [&promise](const QSet<QUuid>& ids) { promise.addResult(Finds {ids, false}); };
        promise.addResult(Finds {searchFile(path, text, &WorkStop::current().store(), Route::cheapest, soFar), true});
    }));
}
