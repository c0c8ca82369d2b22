/*
 * Opens SQLite connections, runs SQL on them and hands out prepared statements that own their
 * compiled form and can be moved but not copied. Failures to open, run, prepare or checkpoint are
 * kept as text in lastError_, while a statement remembers its last step result in lastRc_. A false
 * step() therefore means either the end or an error, and failed() tells which. open() also
 * registers the text functions that SQL on that connection may call.
 */
#include "platform/persistence/SqliteDatabase.h"

#include "core/TextRules.h"

#include <sqlite3.h>

#include <algorithm>

namespace {
// The text is asked for before its length, because sqlite3_value_text may convert the value and
// the byte count must be that of the converted form. SQL NULL gives a null QString.
QString argumentText(sqlite3_value* v)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* context, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone when this function
    // returns.
    sqlite3_result_text64(context, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// text_search_key(text): the text in the form the library search compares.
void searchKeyFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // NULL stays NULL instead of turning into the key of an empty text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(context);
    else
        resultText(context, TextRules::searchKey(argumentText(argv[0])));
}

// text_search_marks(text, ...): 1 when a text's search form holds a combining
// mark, where a found key may still end inside a character.
void searchMarksFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // The first marked argument settles the answer. NULL arguments are passed over, so a call with
    // nothing but NULLs gives 0.
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) != SQLITE_NULL && TextRules::hasCombiningMark(TextRules::searchKey(argumentText(argv[i])))) {
            sqlite3_result_int(context, 1);
            return;
        }
    sqlite3_result_int(context, 0);
}

// text_word_count(text): the words between plain spaces; NULL has none.
void wordCountFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    sqlite3_result_int64(context, bytes ? TextRules::spaceSeparatedWordCount(QByteArrayView(bytes, sqlite3_value_bytes(argv[0]))) : 0);
}
}

SqliteDatabase::~SqliteDatabase() { close(); }

bool SqliteDatabase::open(const QString& path, Mode mode, const char* vfs)
{
    // An object that is opened again lets go of its former connection first, so a failed open
    // leaves it closed rather than still on the old file.
    close();
    int flags = SQLITE_OPEN_READONLY;
    if (mode == Mode::ReadWrite)
        flags = SQLITE_OPEN_READWRITE;
    else if (mode == Mode::ReadWriteCreate)
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // A connection is only ever used by the thread that opened it (workers
    // open their own), so SQLite's per-call locking would only cost time.
    flags |= SQLITE_OPEN_NOMUTEX;
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &db_, flags, vfs);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. It holds the detailed message
        // and still has to be closed, so the message is read first.
        lastError_ = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    // The store's triggers keep derived text (search forms, word counts) with
    // the rows; every connection that may write a row can compute it.
    constexpr int flagsDeterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Functions belong to one connection and are registered at each open. The number is the
    // argument count, with -1 accepting any. SQLITE_DETERMINISTIC promises equal results for equal
    // input, which SQLite demands before a function may be used in an index.
    sqlite3_create_function_v2(db_, "text_search_key", 1, flagsDeterministic, nullptr, &searchKeyFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "text_search_marks", -1, flagsDeterministic, nullptr, &searchMarksFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db_, "text_word_count", 1, flagsDeterministic, nullptr, &wordCountFunction, nullptr, nullptr, nullptr);
    return true;
}

void SqliteDatabase::stopWhen(const std::atomic_bool* flag) const
{
    if (!flag) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
        return;
    }
    // SQLite calls the handler about every 10000 virtual machine instructions, and a nonzero
    // return interrupts the statement. Only the pointer is kept, so the flag must live until the
    // handler is removed or the connection closed.
    sqlite3_progress_handler(db_, 10000,
        [](void* f) { return static_cast<const std::atomic_bool*>(f)->load(std::memory_order_relaxed) ? 1 : 0; },
        const_cast<std::atomic_bool*>(flag));
}

void SqliteDatabase::close()
{
    if (db_) {
        // With statements still unfinalized, sqlite3_close_v2 postpones the real close until the
        // last one is finalized, so a SqliteStatement may be destroyed after its database.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDatabase::exec(const QString& sql)
{
    if (!db_) {
        lastError_ = QStringLiteral("database is not open");
        return false;
    }
    char* err = nullptr;
    const QByteArray s = sql.toUtf8();
    // Execution stops at the first failing statement. Earlier ones keep their effect unless a
    // surrounding transaction is rolled back.
    const int rc = sqlite3_exec(db_, s.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        lastError_ = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        return false;
    }
    return true;
}

SqliteStatement SqliteDatabase::prepare(const QString& sql) const
{
    if (!db_) {
        lastError_ = QStringLiteral("database is not open");
        return {};
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray s = sql.toUtf8();
    // Only the first statement in the text is compiled. Text holding just blanks or comments
    // succeeds with a null statement, giving an invalid result while lastError_ stays unchanged.
    if (sqlite3_prepare_v2(db_, s.constData(), int(s.size()), &stmt, nullptr) != SQLITE_OK) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(stmt);
        return {};
    }
    return SqliteStatement(db_, stmt);
}

std::optional<qint64> SqliteDatabase::scalarInt(const QString& sql) const
{
    SqliteStatement st = prepare(sql);
    // No row and a failed step both give nullopt, whereas a row holding NULL gives 0.
    if (!st.isValid() || !st.step())
        return std::nullopt;
    return st.columnInt(0);
}

int SqliteDatabase::lastErrorCode() const
{
    if (!db_)
        return 0;
    // The low byte is the primary code: SQLITE_IOERR_READ, 266, becomes 10, SQLITE_IOERR.
    const int rc = sqlite3_errcode(db_) & 0xff;
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? 0 : rc;
}

bool SqliteDatabase::checkpoint(int waitMs)
{
    if (!db_)
        return false;
    // The wait applies to this checkpoint alone; the usual timeout is restored before the result
    // is examined, so both exits leave it in place. A negative wait counts as 0, meaning no
    // waiting.
    sqlite3_busy_timeout(db_, std::max(waitMs, 0));
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    if (rc != SQLITE_OK) {
        lastError_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    return true;
}

void SqliteDatabase::closeWithoutCheckpoint()
{
    if (db_)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    close();
}

qint64 SqliteDatabase::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

QString SqliteDatabase::quoteIdentifier(const QString& name)
{
    QString q = name;
    // For example, a"b ends up as "a""b".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* stmt)
    : db_(db)
    , stmt_(stmt)
{
}

SqliteStatement::~SqliteStatement()
{
    if (stmt_)
        sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_)
    , stmt_(other.stmt_)
    , lastRc_(other.lastRc_)
{
    // Only one object may finalize the statement, so the source gives it up.
    other.stmt_ = nullptr;
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        if (stmt_)
            sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = other.stmt_;
        lastRc_ = other.lastRc_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void SqliteStatement::bindNull(int index) { sqlite3_bind_null(stmt_, index); }
void SqliteStatement::bindInt(int index, qint64 value) { sqlite3_bind_int64(stmt_, index, value); }
void SqliteStatement::bindDouble(int index, double value) { sqlite3_bind_double(stmt_, index, value); }

void SqliteStatement::bindText(int index, const QString& value)
{
    const QByteArray u = value.toUtf8();
    sqlite3_bind_text(stmt_, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, const QByteArray& value)
{
    // An empty QByteArray may have a null data pointer, which SQLite would
    // store as NULL; a zero-length blob is what was meant.
    static const char empty = 0;
    sqlite3_bind_blob(stmt_, index, value.isEmpty() ? &empty : value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

bool SqliteStatement::step()
{
    if (!stmt_)
        return false;
    lastRc_ = sqlite3_step(stmt_);
    return lastRc_ == SQLITE_ROW;
}

bool SqliteStatement::execute()
{
    if (!stmt_)
        return false;
    lastRc_ = sqlite3_step(stmt_);
    // Rows are stepped over and discarded, so statements that return some also run to their end.
    while (lastRc_ == SQLITE_ROW)
        lastRc_ = sqlite3_step(stmt_);
    return lastRc_ == SQLITE_DONE;
}

bool SqliteStatement::failed() const
{
    // A statement that was never stepped, or is invalid, does not count as failed; isValid()
    // covers the latter.
    return stmt_ && lastRc_ != 0 && lastRc_ != SQLITE_ROW && lastRc_ != SQLITE_DONE;
}

void SqliteStatement::reset()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        // sqlite3_reset alone keeps the bound values. After clearing, a parameter not bound again
        // reads as NULL.
        sqlite3_clear_bindings(stmt_);
    }
}

// The message belongs to the connection, so read it before another call there replaces it.
QString SqliteStatement::errorMessage() const { return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString(); }

// Columns count from 0, unlike bindings. Ask for the type before reading the value, as a
// conversion can make it undefined.
bool SqliteStatement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
qint64 SqliteStatement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }
double SqliteStatement::columnDouble(int column) const { return sqlite3_column_double(stmt_, column); }
int SqliteStatement::columnType(int column) const { return sqlite3_column_type(stmt_, column); }

QString SqliteStatement::columnText(int column) const
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(stmt_, column)) : QString();
}

QByteArrayView SqliteStatement::columnBytes(int column) const
{
    const void* b = sqlite3_column_blob(stmt_, column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL; isNull() tells
    // them apart.
    return b ? QByteArrayView(static_cast<const char*>(b), sqlite3_column_bytes(stmt_, column)) : QByteArrayView();
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const void* b = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return b ? QByteArray(static_cast<const char*>(b), n) : QByteArray();
}
