#pragma once

#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class StopSignal;

// One store file opened for a schema. Opening adapts an older file by itself:
// missing tables and columns are added with their declared defaults; columns of
// attributes that no longer exist are dropped, after a copy of the file is kept
// beside it. A file written by a newer schema is never adapted. A link table whose
// columns are not the two the schema expects makes the opening fail instead of
// guessing. Opening is all or nothing: a file that is damaged, written by a
// newer schema, or cannot be written is refused and left as it was. A text
// index the file lacks is made empty at opening and filled afterwards; a
// covering index it lacks is built afterwards.
class ModelContainer {
public:
    // Why opening failed, for the caller to decide whether a repair can help.
    // The start adds its own reasons for leaving the file unopened: a store
    // or side file that is no regular file, a check that could not run to
    // its end, too little room for the copies a one-time migration is tried
    // on, a start the user stopped.
    enum class Failure {
        none, damaged, newerVersion, folderNotWritable, diskFull, locked, notRegular, unchecked, noRoomToPrepare, stopped, other
    };

    // stop, when it turns true, ends the opening where it is (a failure of
    // kind other): for a copy nobody waits for any more.
    static std::unique_ptr<ModelContainer> open(const Schema& schema, const QString& path, QString* error = nullptr,
        Failure* failure = nullptr, const std::atomic_bool* stop = nullptr);
    ~ModelContainer();

    // Writes what the write-ahead log holds into the store file, so the file
    // alone is the whole store (a copy of it misses nothing); waitMs as
    // SqliteDatabase::checkpoint.
    bool checkpoint(int waitMs = SqliteDatabase::busyTimeoutMs);

    ModelContext& mainContext() { return *context_; }
    const Schema& schema() const { return schema_; }
    const QString& path() const { return path_; }
    SqliteDatabase& database() { return db_; }

    // Column names of a table in the order SQLite reports them; empty when the
    // table does not exist.
    static QStringList tableColumns(const SqliteDatabase& db, const QString& table);
    // Column names as log lines show them: ["A", "B"].
    static QString formatColumnNames(const QStringList& names);
    // Whether every large column (one read on first access only) of the
    // entity stands behind all of its other columns.
    static bool narrowColumnsFirst(const EntityDescription& entity, const QStringList& columns);
    // The columns read for every object when the store opens: Z_PK, the
    // attributes that are not large, the foreign keys.
    static QStringList narrowColumns(const EntityDescription& entity);

    // What a check of the whole file found. Only a check that ran to its
    // end says sound or damaged; one that could not (the file locked by
    // another program or unreadable, a read that failed twice, a stop) says
    // nothing about the file, and nothing may be concluded from it.
    struct IntegrityCheck {
        enum class Outcome { sound, damaged, notChecked };
        Outcome outcome = Outcome::notChecked;
        // SQLite's first complaint when damaged; why not, when not checked.
        QString detail;
        // Set when another connection held the file locked throughout.
        bool locked = false;
    };
    // SQLite's quick check of the file at path. Reads every page: some
    // seconds per gigabyte. A page that cannot be read (an I/O error) is
    // read once more by a second check before anything is concluded.
    // Raising stop ends the check at once: not checked.
    static IntegrityCheck checkIntegrity(const QString& path, StopSignal* stop = nullptr);
    // Whether another connection holds the file so that this one can neither
    // write it nor, in the end, open it now. Asks at once, waits for nothing.
    static bool heldByAnother(const QString& path);
    // Whether SQLite's result code says the file is damaged.
    static bool isDamageCode(int sqliteCode);

    // The text index of an entity is filled after opening, in batches on a
    // connection of its own (continueTextIndex), so a store of an earlier
    // layout opens at once. Until it holds every row, textIndexComplete is
    // false and searches read the rows themselves.
    struct TextIndexProgress {
        qint64 indexed = 0;
        qint64 rows = 0;
        bool complete = false;
        // Set when the batch failed; damaged when SQLite said the file is.
        QString error;
        bool damaged = false;
    };
    static bool textIndexComplete(const SqliteDatabase& db, const EntityDescription& entity);
    // Indexes the next rows for about budgetMs in one transaction and
    // commits them, so a later start goes on from there. Ends a batch early
    // when stop or a foreground writer asks (writeTurns()).
    static TextIndexProgress continueTextIndex(SqliteDatabase& db, const EntityDescription& entity, int budgetMs,
        const std::atomic_bool* stop = nullptr);

    // The covering index of an entity's narrow columns (opening reads them
    // from it) is built after opening too when the table holds rows, since
    // building it reads the head of every row. Until then reads go to the
    // rows: narrowIndexClause is "INDEXED BY <index>" once it exists, else
    // empty.
    static bool hasNarrowIndex(const SqliteDatabase& db, const EntityDescription& entity);
    static QString narrowIndexClause(const SqliteDatabase& db, const EntityDescription& entity);
    struct UpkeepStep {
        QString error;
        bool damaged = false;
    };
    // Builds the index where the file lacks it, in one transaction; stop
    // ends it without keeping anything.
    static UpkeepStep buildNarrowIndex(SqliteDatabase& db, const EntityDescription& entity, const std::atomic_bool* stop = nullptr);

    // Writers of this process take turns on the store: a save of the main
    // context goes before the next row of a background batch, and waits at
    // most for one row.
    class WriteTurns {
    public:
        static WriteTurns& shared();
        bool foregroundWaiting() const { return waiting_.load(std::memory_order_relaxed) > 0; }

        enum Writer { foreground, background };
        // A writer's turn, held for as long as it lives.
        class Turn {
        public:
            explicit Turn(Writer writer)
                : writer_(writer)
            {
                writer_ == foreground ? shared().foregroundEnter() : shared().backgroundEnter();
            }
            ~Turn() { writer_ == foreground ? shared().foregroundLeave() : shared().backgroundLeave(); }
            Turn(const Turn&) = delete;
            Turn& operator=(const Turn&) = delete;

        private:
            Writer writer_;
        };

    private:
        void foregroundEnter();
        void foregroundLeave();
        void backgroundEnter();
        void backgroundLeave();

        std::mutex mutex_;
        std::atomic_int waiting_ {0};
    };

    // Damage met while the store is open (a read or write SQLite answered
    // with a damaged-file error, or the background check): from then on the
    // context saves nothing. The first report reaches the damage handler.
    void noteFailure(int sqliteCode, const QString& what);
    void markDamaged(const QString& detail);
    bool isDamaged() const { return damaged_.has_value(); }
    std::optional<QString> damage() const { return damaged_; }
    // Damage met before a handler is set (while the start still reads) is
    // handed to it at once.
    void setDamageHandler(std::function<void(const QString&)> handler);

    // A read that ended part-way or failed (an I/O error, a file gone stale
    // on a network home, the file busy beyond the wait): what is in memory is
    // not the library, so from then on nothing is written, as with damage,
    // whose codes still count as damage. The first report reaches the
    // handler (at once, when it came before the handler was set).
    struct UnreadPart {
        UnreadPart(QString table_, QString column_ = {}, qint64 row_ = 0)
            : table(std::move(table_))
            , column(std::move(column_))
            , row(row_)
        {
        }
        // The table, or link table, that could not be read whole...
        QString table;
        // ...or, when set, the one large value of its row that could not be read.
        QString column;
        qint64 row = 0;
    };
    void noteIncompleteRead(int sqliteCode, const QString& what, const UnreadPart& part);
    std::optional<UnreadPart> incompleteRead() const { return incompleteRead_; }
    void setIncompleteReadHandler(std::function<void(const UnreadPart& part)> handler);
    // Damage or an incomplete read: the file is written no more.
    bool writesStopped() const { return damaged_ || incompleteRead_; }

private:
    // Adapts the file while it opens.
    friend class SchemaAdapter;

    ModelContainer(const Schema& schema, QString path);
    Failure classify(Failure known) const;
    // The columns the narrow index of an entity holds in the file, in its
    // order; empty when it has none.
    static QStringList narrowIndexColumns(const SqliteDatabase& db, const EntityDescription& entity);
    static bool createNarrowIndex(SqliteDatabase& db, const EntityDescription& entity, QString* error);

    // The text indexes still being filled: per entity table, the next key to
    // index and the highest key the filling goes to.
    static const QString kTextIndexBuild;

    const Schema& schema_;
    QString path_;
    SqliteDatabase db_;
    std::unique_ptr<ModelContext> context_;
    std::optional<QString> damaged_;
    std::function<void(const QString&)> onDamage_;
    std::optional<UnreadPart> incompleteRead_;
    std::function<void(const UnreadPart&)> onIncompleteRead_;
};
