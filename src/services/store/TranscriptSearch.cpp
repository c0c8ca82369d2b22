#include "services/store/TranscriptSearch.h"

#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"

#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
bool isAscii(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A combining mark starts here: a match that ends before one ends inside a
// character.
bool combiningMarkAt(const char* p, const char* end)
{
    if (p >= end || static_cast<unsigned char>(p[0]) < 0x80)
        return false;
    // Enough bytes for one code point; decoding stops at the first one.
    const QString next = QString::fromUtf8(p, std::min<qsizetype>(end - p, 4));
    if (next.isEmpty())
        return false;
    const char32_t c = next.at(0).isHighSurrogate() && next.size() > 1 ? QChar::surrogateToUcs4(next.at(0), next.at(1)) : next.at(0).unicode();
    return QChar::combiningClass(c) != 0;
}

// A letter outside ASCII that folds into ASCII letters starts here: ß, ẞ,
// ſ or the Kelvin sign.
bool foldingLetterAt(const unsigned char* p, const unsigned char* end)
{
    switch (p[0]) {
    case 0xC3:
        return p + 1 < end && p[1] == 0x9F;
    case 0xC5:
        return p + 1 < end && p[1] == 0xBF;
    case 0xE1:
        return p + 2 < end && p[1] == 0xBA && p[2] == 0x9E;
    case 0xE2:
        return p + 2 < end && p[1] == 0x84 && p[2] == 0xAA;
    default:
        return false;
    }
}

// Case-insensitive search of a plain needle in UTF-8 text, on the bytes and in
// one pass. Only what this cannot judge goes through the full rule: text that
// holds a letter folding into ASCII.
bool utf8Contains(const char* text, qsizetype length, const QByteArray& needle, const QString& needleText)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto* end = bytes + length;
    const qsizetype n = needle.size();
    const char first = needle[0];
    bool folding = false;
    for (const unsigned char* p = bytes; p < end; ++p) {
        if (*p >= 0xC3) {
            folding = folding || foldingLetterAt(p, end);
            continue;
        }
        if (lower(char(*p)) != first || end - p < n)
            continue;
        qsizetype i = 1;
        while (i < n && lower(char(p[i])) == needle[i])
            ++i;
        if (i == n && !combiningMarkAt(text + (p - bytes) + n, text + length))
            return true;
    }
    return folding && TextRules::caseInsensitiveContains(QString::fromUtf8(text, length), needleText);
}
}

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
    if (cancelled_)
        cancelled_->store(true);
}

namespace {
// The search text, prepared once per statement rather than once per row.
struct Needle {
    explicit Needle(QString t)
        : text(std::move(t))
        , plain(isAscii(text))
        , lowerAscii(plain ? text.toLatin1().toLower() : QByteArray())
    {
    }
    QString text;
    bool plain;
    QByteArray lowerAscii;
};

bool contains(const char* bytes, qsizetype length, const Needle& needle)
{
    // A plain needle is searched in the stored bytes, so no text is
    // converted; anything else through the full rule.
    if (needle.plain)
        return utf8Contains(bytes, length, needle.lowerAscii, needle.text);
    return TextRules::caseInsensitiveContains(QString::fromUtf8(bytes, length), needle.text);
}

// library_contains(text, search): 1 when the text contains the search the way
// the library's search field means it; NULL text contains nothing.
void containsFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!bytes || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const qsizetype length = sqlite3_value_bytes(argv[0]);
    std::unique_ptr<Needle> fresh;
    auto* needle = static_cast<Needle*>(sqlite3_get_auxdata(context, 1));
    if (!needle) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        fresh = std::make_unique<Needle>(QString::fromUtf8(n, sqlite3_value_bytes(argv[1])));
        needle = fresh.get();
    }
    const bool found = needle->text.isEmpty() || contains(bytes, length, *needle);
    // SQLite may drop the prepared needle at once; it is not used after this.
    if (fresh)
        sqlite3_set_auxdata(context, 1, fresh.release(), [](void* p) { delete static_cast<Needle*>(p); });
    sqlite3_result_int(context, found ? 1 : 0);
}
}

bool TranscriptSearch::registerFunction(const SqliteDatabase& db)
{
    return sqlite3_create_function_v2(db.handle(), "library_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &containsFunction,
               nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

QSet<QUuid> TranscriptSearch::searchFile(const QString& path, const QString& text, const std::atomic_bool* cancelled)
{
    QSet<QUuid> ids;
    SqliteDatabase db;
    if (text.isEmpty() || !db.open(path, SqliteDatabase::Mode::ReadOnly) || !registerFunction(db))
        return ids;
    // A search nobody waits for any more stops where it is.
    if (cancelled)
        sqlite3_progress_handler(db.handle(), 10000,
            [](void* flag) { return static_cast<const std::atomic_bool*>(flag)->load(std::memory_order_relaxed) ? 1 : 0; },
            const_cast<std::atomic_bool*>(cancelled));
    const EntityDescription& e = Transcription::entityDescription();
    const QString table = SqliteDatabase::quoteIdentifier(e.table());
    const QString title = SqliteDatabase::quoteIdentifier(e.attributes[Transcription::Title].column());
    const QString transcript = SqliteDatabase::quoteIdentifier(e.attributes[Transcription::TranscriptText].column());
    auto collect = [&ids](SqliteStatement& st) {
        while (st.isValid() && st.step())
            ids.insert(QUuid::fromRfc4122(st.columnBlob(0)));
    };
    const QString key = TextRules::searchKey(text);
    // The substring index works on runs of three characters; a shorter text,
    // or a file whose index is not filled yet, is looked for in every row.
    bool indexed = key.toUcs4().size() >= 3;
    if (indexed)
        indexed = ModelContainer::textIndexComplete(db, e);
    if (!indexed) {
        SqliteStatement st = db.prepare(QStringLiteral("SELECT ZID FROM %1 WHERE library_contains(%2, ?1) OR library_contains(%3, ?1)")
                                            .arg(table, title, transcript));
        st.bindText(1, text);
        collect(st);
        return ids;
    }
    const QString search = SqliteDatabase::quoteIdentifier(e.searchTable());
    const QString info = SqliteDatabase::quoteIdentifier(e.textInfoTable());
    // The index holds the search forms, so a row it finds holds the text,
    // unless a combining mark follows the find: rows that hold no mark are
    // answered by the index alone, the few others by the full rule.
    const QString sql = QStringLiteral("SELECT t.ZID FROM %1 s JOIN %2 w ON w.Z_PK = s.rowid JOIN %3 t INDEXED BY %4 "
                                       "ON t.Z_PK = s.rowid WHERE %1 MATCH ?1 AND s.rowid BETWEEN ?2 AND ?3 AND w.ZMARKS = 0")
                            .arg(search, info, table, SqliteDatabase::quoteIdentifier(e.narrowIndex()));
    // One phrase, quoted: the text's characters stand for themselves.
    const QString phrase = QLatin1Char('"') + QString(key).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    // A common word has long position lists in every meeting: slices of the
    // rows are matched side by side, each on a connection of its own.
    const qint64 highest = db.scalarInt(QStringLiteral("SELECT MAX(rowid) FROM %1").arg(search)).value_or(0);
    const int slices = int(std::clamp<qint64>(highest / 2000, 1, std::max(1, std::min(QThread::idealThreadCount(), 4))));
    auto matchSlice = [&](int slice) {
        QSet<QUuid> part;
        SqliteDatabase own;
        if (!own.open(path, SqliteDatabase::Mode::ReadOnly))
            return part;
        if (cancelled)
            sqlite3_progress_handler(own.handle(), 10000,
                [](void* flag) { return static_cast<const std::atomic_bool*>(flag)->load(std::memory_order_relaxed) ? 1 : 0; },
                const_cast<std::atomic_bool*>(cancelled));
        SqliteStatement st = own.prepare(sql);
        st.bindText(1, phrase);
        st.bindInt(2, highest * slice / slices + (slice == 0 ? 0 : 1));
        st.bindInt(3, highest * (slice + 1) / slices);
        while (st.isValid() && st.step())
            part.insert(QUuid::fromRfc4122(st.columnBlob(0)));
        return part;
    };
    if (slices == 1) {
        ids.unite(matchSlice(0));
    } else {
        std::vector<QFuture<QSet<QUuid>>> running;
        for (int slice = 1; slice < slices; ++slice)
            running.push_back(QtConcurrent::run(&searchPool(), matchSlice, slice));
        ids.unite(matchSlice(0));
        for (auto& f : running)
            ids.unite(f.result());
    }
    SqliteStatement markedRows = db.prepare(QStringLiteral("SELECT t.ZID FROM %1 w JOIN %2 t ON t.Z_PK = w.Z_PK WHERE w.ZMARKS <> 0 "
                                                           "AND (library_contains(t.%3, ?1) OR library_contains(t.%4, ?1))")
                                                .arg(info, table, title, transcript));
    markedRows.bindText(1, text);
    collect(markedRows);
    return ids;
}

void TranscriptSearch::search(const QString& text)
{
    const quint64 generation = ++generation_;
    if (text.isEmpty()) {
        if (cancelled_)
            cancelled_->store(true);
        emit found(text, {});
        return;
    }
    // What the file does not know yet: meetings changed or added since the last
    // save are judged by their text in memory.
    QSet<QUuid> unsaved;
    QSet<QUuid> unsavedMatches;
    for (const auto& t : context_.fetch<Transcription>([](const Transcription& t) { return t.hasChanges(); })) {
        unsaved.insert(t->id());
        if (TextRules::caseInsensitiveContains(t->title(), text))
            unsavedMatches.insert(t->id());
        else if (const auto transcript = t->transcriptText(); transcript && TextRules::caseInsensitiveContains(*transcript, text))
            unsavedMatches.insert(t->id());
    }
    auto* watcher = new QFutureWatcher<QSet<QUuid>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, text, unsaved, unsavedMatches] {
        watcher->deleteLater();
        if (generation != generation_)
            return;
        QSet<QUuid> ids = watcher->result();
        ids.subtract(unsaved);
        ids.unite(unsavedMatches);
        emit found(text, ids);
    });
    if (cancelled_)
        cancelled_->store(true);
    cancelled_ = std::make_shared<std::atomic_bool>(false);
    watcher->setFuture(QtConcurrent::run([path = context_.container().path(), text, cancelled = cancelled_] {
        return searchFile(path, text, cancelled.get());
    }));
}
