#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement;

// A thin RAII handle over one SQLite connection. Used by the object store and
// by the start-up repairs that read a store file with plain SQL.
class SqliteDatabase {
public:
    enum class Mode { ReadOnly, ReadWrite, ReadWriteCreate };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // vfs: the name of a registered file layer; SQLite's default when null.
    bool open(const QString& path, Mode mode = Mode::ReadWrite, const char* vfs = nullptr);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Runs one or more statements without results.
    bool exec(const QString& sql);
    // A prepared statement; invalid (isValid() false) when preparing failed.
    SqliteStatement prepare(const QString& sql) const;
    // First column of the first row as an integer, or nullopt when the
    // statement cannot be prepared or yields no row.
    std::optional<qint64> scalarInt(const QString& sql) const;

    QString lastError() const { return lastError_; }
    // SQLite's primary result code of the last failure on this connection
    // (SQLITE_CORRUPT, SQLITE_FULL, ...); 0 when there is none.
    int lastErrorCode() const;
    qint64 changes() const;
    // Copies everything in the write-ahead log into the main file and empties
    // the log, so the main file alone holds the whole store. It waits for
    // other connections that read or write at most waitMs; short of that it
    // copies what it can without them and leaves the rest of the log to a
    // later checkpoint: false, with lastErrorCode() SQLITE_BUSY. Nothing
    // committed is lost either way.
    bool checkpoint(int waitMs = busyTimeoutMs);
    // How long a statement waits for another connection's lock.
    static constexpr int busyTimeoutMs = 2000;
    // Closing leaves the main file as it is, even when a log is pending:
    // for a file that must not be written.
    void closeWithoutCheckpoint();
    // Statements of this connection end early (as interrupted) once *flag
    // turns true: work nobody waits for any more stops where it is. A null
    // flag lets them run to their end again.
    void stopWhen(const std::atomic_bool* flag) const;

    // "name" with inner quotes doubled: identifiers read from a file never
    // become SQL of their own.
    static QString quoteIdentifier(const QString& name);

private:
    sqlite3* db_ = nullptr;
    mutable QString lastError_;
};

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isValid() const { return stmt_ != nullptr; }
    sqlite3_stmt* handle() const { return stmt_; }

    // Binding indexes are 1-based as in SQLite.
    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindBlob(int index, const QByteArray& value);

    // true while a row is available.
    bool step();
    // true when the statement ran to completion (SQLITE_DONE).
    bool execute();
    // true when the last step ended in an error rather than a row or the end:
    // a damaged page must never read as the end of a table.
    bool failed() const;
    void reset();
    QString errorMessage() const;

    bool isNull(int column) const;
    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;
    // The column's bytes without a copy; valid until the next step or reset.
    QByteArrayView columnBytes(int column) const;
    int columnType(int column) const;

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    int lastRc_ = 0;
};
