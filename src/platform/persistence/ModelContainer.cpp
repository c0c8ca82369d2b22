/*
 * Opens a store file, adapts and reads it inside one transaction, and gives out a container only
 * when that transaction commits; otherwise the caller gets a reason and a kind of failure. Once
 * open, the remaining work is done by static functions on a connection or path they are given:
 * building the narrow index, filling a text index batch by batch, and checking the file. The two
 * writing jobs take a background turn so that foreground writers can go first. Damage and
 * incomplete reads are recorded once per container and passed to a handler, whichever of the two
 * comes first.
 */
#include "platform/persistence/ModelContainer.h"

#include "core/TextRules.h"
#include "platform/AppLogger.h"
#include "platform/persistence/PagePrefetch.h"
#include "platform/persistence/SchemaAdapter.h"
#include "platform/persistence/StopSignal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

// The name is put into SQL text without quoting, so it has to stay a plain identifier. A missing
// table and a table without a row for an entity both mean that nothing is left to fill.
const QString ModelContainer::kTextIndexBuild = QStringLiteral("Z_TEXTINDEXBUILD");

// Keeps a reference to the schema, so the caller's schema must outlive the container. Nothing is
// opened here; open() does that.
ModelContainer::ModelContainer(const Schema& schema, QString path)
    : schema_(schema)
    , path_(std::move(path))
{
}

ModelContainer::~ModelContainer()
{
    // The context was built on this container and goes while the connection is still open.
    context_.reset();
    // Closing the last connection copies the write-ahead log into the file:
    // a damaged file gets nothing more.
    if (damaged_)
        db_.closeWithoutCheckpoint();
    else
        db_.close();
}

// Quotes inside a name are not doubled, so the result is for reading and not for SQL. An empty
// list gives [].
QString ModelContainer::formatColumnNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << QLatin1Char('"') + n + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QStringList ModelContainer::tableColumns(const SqliteDatabase& db, const QString& table)
{
    QStringList names;
    SqliteStatement st = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(SqliteDatabase::quoteIdentifier(table)));
    while (st.step())
        if (!st.isNull(1))
            names << st.columnText(1);
    return names;
}

// Tries three stages in order: open the file, adapt it, then read all rows and commit. A failure
// in any of them falls through to the common end, which words the message, closes the connection
// and returns null. Both error and failure may be null.
std::unique_ptr<ModelContainer> ModelContainer::open(const Schema& schema, const QString& path, QString* error, Failure* failure,
    const std::atomic_bool* stop)
{
    std::unique_ptr<ModelContainer> c(new ModelContainer(schema, path));
    SchemaAdapter adapter(*c);
    Failure kind = Failure::none;
    QString why;
    if (!c->db_.open(path, SqliteDatabase::Mode::ReadWriteCreate, PagePrefetch::vfsName())) {
        why = QStringLiteral("The store file could not be opened (%1): %2").arg(path, c->db_.lastError());
        // The kind is worked out from the connection's last error, so this has to come before
        // anything else runs on the connection.
        kind = c->classify(Failure::other);
    } else if (c->db_.stopWhen(stop); adapter.adapt(&why, &kind)) {
        // The rows are read inside the adapting transaction: a read error
        // rolls the adaption back, so a damaged file is never written.
        c->context_ = std::make_unique<ModelContext>(*c);
        // A successful adapt() leaves its transaction open, and this COMMIT ends it. Reading first
        // means that a row that cannot be read also undoes the schema changes.
        if (c->context_->loadAll(&why) && c->db_.exec(QStringLiteral("COMMIT"))) {
            adapter.dropRebuildCopy();
            // The flag belongs to the caller and may be gone after this call, while the container
            // lives on, so the connection must let go of it.
            c->db_.stopWhen(nullptr);
            if (failure)
                *failure = Failure::none;
            return c;
        }
        // The reason is still empty when reading succeeded and only the COMMIT failed; the
        // connection then has it.
        if (why.isEmpty())
            why = c->db_.lastError();
        // Classified before the ROLLBACK, which would replace the error code that classify() looks
        // at.
        kind = c->classify(Failure::other);
        c->context_.reset();
        c->db_.exec(QStringLiteral("ROLLBACK"));
    }
    // These three kinds get a message that says what the user can do. The others keep the reason
    // collected above.
    switch (kind) {
    case Failure::damaged:
        why = QStringLiteral("The store file %1 is damaged (%2). It was not opened and was left untouched. "
                             "Restore a backup of it, or move it elsewhere to start with an empty library.")
                  .arg(path, why);
        break;
    case Failure::folderNotWritable:
        why = QStringLiteral("The folder %1 is not writable, so the store file %2 cannot be used. It was left untouched.")
                  .arg(QFileInfo(path).absolutePath(), path);
        break;
    case Failure::diskFull:
        why = QStringLiteral("The disk holding %1 is full. Free some space; the store file was left untouched.").arg(path);
        break;
    default:
        break;
    }
    // A normal close could copy the write-ahead log into a file that was just refused.
    c->db_.closeWithoutCheckpoint();
    // The file is as it was before the rebuild began: the copy adds nothing.
    adapter.dropRebuildCopy();
    if (error)
        *error = why;
    if (failure)
        *failure = kind;
    return nullptr;
}

// Narrows a general failure down to a cause. A verdict already reached stays, then SQLite's code
// is asked, then the folder, then the disk; when none of them explains it, the given kind comes
// back. The order matters: on a full disk with a read-only folder, the folder is reported.
ModelContainer::Failure ModelContainer::classify(Failure known) const
{
    if (known == Failure::newerVersion || known == Failure::damaged)
        return known;
    const int code = db_.lastErrorCode();
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return Failure::damaged;
    // Another program's lock says nothing about the file: no repair applies.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return Failure::locked;
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    // Only errors about permission or a read-only file system count. A folder that does not exist
    // fails access() too, but with another errno, and is not called unwritable.
    if (::access(folder.constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return Failure::folderNotWritable;
    struct statvfs fs {};
    // Less than 64 KiB of free space counts as full whatever code SQLite gave. With blocks of 4096
    // bytes, 15 free blocks are 61440 bytes and count as full, while 16 are 65536 and do not. The
    // cast keeps the product in 64 bits.
    if (code == SQLITE_FULL || (::statvfs(folder.constData(), &fs) == 0 && quint64(fs.f_bavail) * fs.f_frsize < 64 * 1024))
        return Failure::diskFull;
    return known;
}

bool ModelContainer::checkpoint(int waitMs) { return db_.checkpoint(waitMs); }

bool ModelContainer::narrowColumnsFirst(const EntityDescription& e, const QStringList& columns)
{
    return SchemaAdapter::narrowColumnsFirst(e, columns);
}

// The order of this list is also the order of the columns in the narrow index, since
// createNarrowIndex() builds from it. Relationships not stored as a foreign key have no column
// here and are left out.
QStringList ModelContainer::narrowColumns(const EntityDescription& e)
{
    QStringList cols{QStringLiteral("Z_PK")};
    for (const AttributeDescription& a : e.attributes)
        if (!a.lazy)
            cols << a.column();
    for (const RelationshipDescription& r : e.relationships)
        if (r.storage == RelationshipDescription::Storage::ForeignKey)
            cols << r.column();
    return cols;
}

QStringList ModelContainer::narrowIndexColumns(const SqliteDatabase& db, const EntityDescription& e)
{
    QStringList have;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
    st.bindText(1, e.narrowIndex());
    while (st.step())
        have << st.columnText(0);
    return have;
}

// An index that already has this name is left as it is, whatever its columns. On failure error is
// written without a check, so it must not be null.
bool ModelContainer::createNarrowIndex(SqliteDatabase& db, const EntityDescription& e, QString* error)
{
    QStringList quoted;
    for (const QString& c : narrowColumns(e))
        quoted << SqliteDatabase::quoteIdentifier(c);
    if (!db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                     .arg(SqliteDatabase::quoteIdentifier(e.narrowIndex()), SqliteDatabase::quoteIdentifier(e.table()),
                         quoted.join(QStringLiteral(", "))))) {
        *error = QStringLiteral("Indexing the narrow columns of %1 failed: %2").arg(e.table(), db.lastError());
        return false;
    }
    return true;
}

// Looks only at whether the index is there; its columns are not compared with narrowColumns().
bool ModelContainer::hasNarrowIndex(const SqliteDatabase& db, const EntityDescription& e)
{
    return e.hasNarrowIndex() && !narrowIndexColumns(db, e).isEmpty();
}

QString ModelContainer::narrowIndexClause(const SqliteDatabase& db, const EntityDescription& e)
{
    // SQLite refuses a statement whose INDEXED BY names an index that is missing, so the clause is
    // given only after looking in the file.
    return hasNarrowIndex(db, e) ? QStringLiteral("INDEXED BY %1").arg(SqliteDatabase::quoteIdentifier(e.narrowIndex())) : QString();
}

ModelContainer::UpkeepStep ModelContainer::buildNarrowIndex(SqliteDatabase& db, const EntityDescription& e, const std::atomic_bool* stop)
{
    UpkeepStep step;
    // Nothing to do is decided before the turn and the lock are taken, and is reported as a step
    // without an error.
    if (!e.hasNarrowIndex() || hasNarrowIndex(db, e))
        return step;
    // Declared before the transaction begins, so the turn is given back only after COMMIT or
    // ROLLBACK.
    const WriteTurns::Turn turn(WriteTurns::background);
    // One statement that cannot be cut into batches: an ending run stops it,
    // and the next start builds it again.
    db.stopWhen(stop);
    QString why;
    // The first step that fails skips the rest. Only createNarrowIndex() fills the reason, so an
    // empty one means that BEGIN or COMMIT failed.
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")) || !createNarrowIndex(db, e, &why) || !db.exec(QStringLiteral("COMMIT"))) {
        // A build ended by stop is no failure: the step comes back without an error. Otherwise the
        // message and code are taken before the ROLLBACK changes them.
        if (!stop || !stop->load()) {
            step.error = why.isEmpty() ? QStringLiteral("Indexing the narrow columns of %1 failed: %2").arg(e.table(), db.lastError()) : why;
            step.damaged = isDamageCode(db.lastErrorCode());
        }
        db.exec(QStringLiteral("ROLLBACK"));
    }
    db.stopWhen(nullptr);
    return step;
}

// The store's work after opening: filling a text index in batches, checking
// the file, taking turns with the main context's saves, and what happens
// once damage is met.
namespace {
const QString kLogSource = QStringLiteral("Halvora/ModelContainer");

// Counts whatever sqlite_master lists under the name, an index or view as well as a table. A query
// that fails reads as absent.
bool tableExists(const SqliteDatabase& db, const QString& name)
{
    SqliteStatement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1"));
    st.bindText(1, name);
    return st.step() && st.columnInt(0) > 0;
}
}

bool ModelContainer::isDamageCode(int code)
{
    // Extended result codes keep the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

namespace {
bool isBusyCode(int code)
{
    // Reduced to the primary code in the same way: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is
    // 5, SQLITE_BUSY.
    code &= 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Whether a complaint of the check names a page it could not read (SQLite
// reports the read's I/O error as a finding: "... error code=266") rather
// than something wrong in what it read.
bool isReadFailure(const QString& complaint)
{
    static const QRegularExpression code(QStringLiteral("error code=(\\d+)"));
    const QRegularExpressionMatch m = code.match(complaint);
    // For "error code=266" the low byte is 10, SQLITE_IOERR, so the complaint is about reading. A
    // complaint without a code is a finding about the content.
    return m.hasMatch() && (m.captured(1).toInt() & 0xff) == SQLITE_IOERR;
}

// One run of the check; readFailed when a read failed on the way.
ModelContainer::IntegrityCheck checkOnce(const QString& path, StopSignal* stop, bool* readFailed)
{
    using Check = ModelContainer::IntegrityCheck;
    *readFailed = false;
    auto stopped = [stop] { return stop && stop->raised(); };
    // Why the check did not run to its end, or the damage it met on the way.
    auto ended = [&](const SqliteDatabase& db, const QString& why) {
        const int code = db.lastErrorCode();
        // The stop is looked at first, because an interrupted statement leaves an error code of
        // its own that says nothing about the file.
        if (stopped())
            return Check{Check::Outcome::notChecked, QStringLiteral("stopped"), false};
        if (ModelContainer::isDamageCode(code))
            return Check{Check::Outcome::damaged, why, false};
        *readFailed = (code & 0xff) == SQLITE_IOERR;
        return Check{Check::Outcome::notChecked, why, isBusyCode(code)};
    };
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly))
        return ended(db, db.lastError());
    // Declared after the connection it watches, so it is destroyed before that connection.
    const StopSignal::Watch watch(stop, db);
    // The argument 1 ends the check at the first problem, so one answer row is all there is to
    // read.
    SqliteStatement st = db.prepare(QStringLiteral("PRAGMA quick_check(1)"));
    if (!st.isValid())
        return ended(db, db.lastError());
    if (stopped())
        return Check{Check::Outcome::notChecked, QStringLiteral("stopped"), false};
    if (!st.step())
        return ended(db, st.errorMessage());
    // An interrupted check lists the pages it never reached: no finding.
    const QString answer = st.columnText(0);
    if (stopped())
        return Check{Check::Outcome::notChecked, QStringLiteral("stopped"), false};
    if (answer == QLatin1String("ok"))
        return Check{Check::Outcome::sound, {}, false};
    if (isReadFailure(answer)) {
        *readFailed = true;
        return Check{Check::Outcome::notChecked, answer, false};
    }
    return Check{Check::Outcome::damaged, answer, false};
}
}

bool ModelContainer::heldByAnother(const QString& path)
{
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadWrite))
        return isBusyCode(db.lastErrorCode());
    sqlite3_busy_timeout(db.handle(), 0);
    // BEGIN IMMEDIATE asks for the write lock. Only a busy answer counts as held; a failure for
    // another reason returns false.
    const bool held = !db.exec(QStringLiteral("BEGIN IMMEDIATE")) && isBusyCode(db.lastErrorCode());
    if (!held)
        db.exec(QStringLiteral("ROLLBACK"));
    // A file not yet checked gets nothing from this look, not even a
    // checkpoint of a log left by a crash.
    db.closeWithoutCheckpoint();
    return held;
}

ModelContainer::IntegrityCheck ModelContainer::checkIntegrity(const QString& path, StopSignal* stop)
{
    // A read that failed once (a disk's passing error) is no finding about
    // the file: the check runs once more, and a second failure leaves the
    // file unchecked rather than calling a sound library damaged.
    bool readFailed = false;
    IntegrityCheck check = checkOnce(path, stop, &readFailed);
    if (!readFailed)
        return check;
    AppLogger::shared().warning(QStringLiteral("Store check could not read the file (%1); checking once more").arg(check.detail), kLogSource);
    // The second run replaces the first result entirely, so it may still end as sound, damaged or
    // stopped. Each run sets readFailed afresh.
    check = checkOnce(path, stop, &readFailed);
    if (readFailed)
        check.detail = QStringLiteral("reading the file failed twice: %1").arg(check.detail);
    return check;
}

// False while either index table is missing or the entity still has a progress row. When the
// progress row cannot be read the answer is false too, so an index in doubt is not taken for a
// full one.
bool ModelContainer::textIndexComplete(const SqliteDatabase& db, const EntityDescription& e)
{
    if (!tableExists(db, e.searchTable()) || !tableExists(db, e.textInfoTable()))
        return false;
    if (!tableExists(db, kTextIndexBuild))
        return true;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ZTABLE = ?1").arg(kTextIndexBuild));
    st.bindText(1, e.table());
    return st.step() && st.columnInt(0) == 0;
}

// Each batch goes through the same steps: take a turn, lock the store, read the saved key range,
// index rows in key order, save where it stopped, commit. The caller repeats it until complete is
// set or an error comes back.
ModelContainer::TextIndexProgress ModelContainer::continueTextIndex(SqliteDatabase& db, const EntityDescription& e, int budgetMs,
    const std::atomic_bool* stop)
{
    TextIndexProgress progress;
    auto failed = [&](const QString& what) {
        // A statement's failure is told by the connection, not by the last
        // exec or prepare: never a failure without its reason.
        QString reason = db.lastErrorCode() != 0 ? QString::fromUtf8(sqlite3_errmsg(db.handle())) : db.lastError();
        if (reason.isEmpty())
            reason = QStringLiteral("SQLite gave no reason");
        progress.error = QStringLiteral("%1: %2").arg(what, reason);
        // Like the reason above, the damage code is read before the ROLLBACK, which would
        // overwrite it.
        progress.damaged = isDamageCode(db.lastErrorCode());
        db.exec(QStringLiteral("ROLLBACK"));
        return progress;
    };
    const QString table = SqliteDatabase::quoteIdentifier(e.table());
    const QString info = SqliteDatabase::quoteIdentifier(e.textInfoTable());
    QStringList columns;
    for (const QString& name : e.searchedAttributes)
        columns << SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(name))].column());
    // Position of the counted attribute among the searched ones, or -1. When it is searched too,
    // its column is not read twice.
    const int counted = e.countedAttribute.isEmpty()
        ? -1
        : int(columns.indexOf(SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(e.countedAttribute))].column())));
    QStringList read = columns;
    if (!e.countedAttribute.isEmpty() && counted < 0)
        read << SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(e.countedAttribute))].column());
    // Searched A and B with B counted reads A, B and gives 1. With C counted it reads A, B, C and
    // gives 2. Z_PK stands before them in the query, so the values are at result columns 2 and 3,
    // which is why later reads add 1.
    const int countedColumn = e.countedAttribute.isEmpty() ? -1 : (counted >= 0 ? counted : int(read.size()) - 1);

    const WriteTurns::Turn turn(WriteTurns::background);
    // The write lock is taken before the progress is read, so no other connection can change that
    // progress before this batch saves its own.
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(QStringLiteral("Locking the store failed"));
    qint64 next = 0;
    // Stays -1 when the entity has no progress row. The filling is then skipped and the batch
    // reports complete.
    qint64 last = -1;
    if (tableExists(db, kTextIndexBuild)) {
        SqliteStatement st = db.prepare(QStringLiteral("SELECT ZNEXT, ZLAST FROM %1 WHERE ZTABLE = ?1").arg(kTextIndexBuild));
        st.bindText(1, e.table());
        if (st.step()) {
            next = st.columnInt(0);
            last = st.columnInt(1);
        } else if (st.failed()) {
            return failed(QStringLiteral("Reading the index's progress failed"));
        }
    }
    bool reachedEnd = true;
    if (last >= 0) {
        QStringList marks;
        // ?1 is the row id, so the text columns begin at ?2: two columns give ?2 and ?3.
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?%1").arg(i + 2);
        // Rows that already have an entry in the info table are passed over; the plain INSERT into
        // the search table would otherwise meet them a second time.
        SqliteStatement rows = db.prepare(QStringLiteral("SELECT Z_PK, %1 FROM %2 t WHERE Z_PK BETWEEN ?1 AND ?2 "
                                                         "AND NOT EXISTS (SELECT 1 FROM %3 w WHERE w.Z_PK = t.Z_PK) ORDER BY Z_PK")
                                              .arg(read.join(QStringLiteral(", ")), table, info));
        SqliteStatement addSearch = db.prepare(QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (?1, %3)")
                                                   .arg(SqliteDatabase::quoteIdentifier(e.searchTable()), columns.join(QStringLiteral(", ")),
                                                       marks.join(QStringLiteral(", "))));
        SqliteStatement addInfo = db.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (Z_PK, ZWORDS, ZMARKS) VALUES (?1, ?2, ?3)").arg(info));
        if (!rows.isValid() || !addSearch.isValid() || !addInfo.isValid())
            return failed(QStringLiteral("Preparing the text index failed"));
        rows.bindInt(1, next);
        rows.bindInt(2, last);
        QElapsedTimer clock;
        clock.start();
        while (rows.step()) {
            const qint64 pk = rows.columnInt(0);
            addSearch.reset();
            addSearch.bindInt(1, pk);
            bool marked = false;
            // Each text is folded once: its search form goes to the index and
            // is looked at for combining marks there.
            for (int c = 0; c < columns.size(); ++c) {
                if (rows.isNull(c + 1)) {
                    // Bindings survive a reset, so without this the text of the row before would
                    // be indexed for this one.
                    addSearch.bindNull(c + 2);
                    continue;
                }
                const QByteArrayView bytes = rows.columnBytes(c + 1);
                const QString key = TextRules::searchKey(QString::fromUtf8(bytes.data(), bytes.size()));
                marked = marked || TextRules::hasCombiningMark(key);
                addSearch.bindText(c + 2, key);
            }
            // Stays 0 when the entity counts no attribute or the value is null.
            qint64 words = 0;
            if (countedColumn >= 0 && !rows.isNull(countedColumn + 1)) {
                // Text as SQLite hands it to the triggers' word count.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.handle(), countedColumn + 1));
                // The length is asked for after sqlite3_column_text, so it is the byte count of
                // the UTF-8 form that call produced.
                words = TextRules::spaceSeparatedWordCount(QByteArrayView(text, sqlite3_column_bytes(rows.handle(), countedColumn + 1)));
            }
            addInfo.reset();
            addInfo.bindInt(1, pk);
            addInfo.bindInt(2, words);
            addInfo.bindInt(3, marked ? 1 : 0);
            // Both entries belong to one transaction, so a failure at the second also takes back
            // the first, along with the rest of the batch.
            if (!addSearch.execute() || !addInfo.execute())
                return failed(QStringLiteral("Indexing the text of %1 failed").arg(e.table()));
            // The next batch starts behind this row: after key 41 it begins at 42.
            next = pk + 1;
            // Asked after a row is done, so even a budget of 0 or a stop already raised moves the
            // filling on by one row. Leaving at the very last row still counts as unfinished; the
            // next batch then finds no rows and removes the progress entry.
            if (clock.elapsed() >= budgetMs || WriteTurns::shared().foregroundWaiting() || (stop && stop->load())) {
                reachedEnd = false;
                break;
            }
        }
        // The loop ends the same way at the last row and at a read error. Without this check an
        // error would pass for the end and the remaining rows would never be indexed.
        if (rows.failed())
            return failed(QStringLiteral("Reading the text of %1 failed").arg(e.table()));
        // After an early break the query is still running; it is ended before the progress is
        // written and committed.
        rows.reset();
        SqliteStatement mark = db.prepare(reachedEnd ? QStringLiteral("DELETE FROM %1 WHERE ZTABLE = ?1").arg(kTextIndexBuild)
                                                     : QStringLiteral("UPDATE %1 SET ZNEXT = ?2 WHERE ZTABLE = ?1").arg(kTextIndexBuild));
        mark.bindText(1, e.table());
        // Only the UPDATE has a second parameter.
        if (!reachedEnd)
            mark.bindInt(2, next);
        // The new position is committed together with the rows it stands for, so a crash loses
        // both or neither.
        if (!mark.execute())
            return failed(QStringLiteral("Keeping the index's progress failed"));
    }
    if (!db.exec(QStringLiteral("COMMIT")))
        return failed(QStringLiteral("Committing the text index failed"));
    // Set only after the COMMIT went through. The counts below describe the committed state, and
    // one that fails shows as 0.
    progress.complete = reachedEnd;
    if (reachedEnd && last >= 0)
        AppLogger::shared().info(QStringLiteral("Store text index built: %1").arg(e.table()), kLogSource);
    progress.indexed = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(info)).value_or(0);
    progress.rows = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).value_or(0);
    return progress;
}

// One object for the whole process, shared by all containers. Its mutex is not recursive, so a
// thread that holds a turn must not ask for another.
ModelContainer::WriteTurns& ModelContainer::WriteTurns::shared()
{
    static WriteTurns turns;
    return turns;
}

void ModelContainer::WriteTurns::foregroundEnter()
{
    // Announced before the lock is asked for, so that a background batch sees it and ends. Once
    // the lock is held the writer no longer counts as waiting.
    waiting_.fetch_add(1);
    mutex_.lock();
    waiting_.fetch_sub(1);
}

void ModelContainer::WriteTurns::foregroundLeave() { mutex_.unlock(); }

void ModelContainer::WriteTurns::backgroundEnter()
{
    // A save that waits goes first; it waits for one row at most.
    for (;;) {
        while (foregroundWaiting())
            std::this_thread::yield();
        mutex_.lock();
        // A foreground writer may have arrived between the last look and the lock. The lock is
        // then given back and the waiting starts over.
        if (!foregroundWaiting())
            return;
        mutex_.unlock();
    }
}

void ModelContainer::WriteTurns::backgroundLeave() { mutex_.unlock(); }

// Codes other than damage are ignored here; reads that failed for other reasons go to
// noteIncompleteRead().
void ModelContainer::noteFailure(int sqliteCode, const QString& what)
{
    if (isDamageCode(sqliteCode))
        markDamaged(what);
}

void ModelContainer::noteIncompleteRead(int sqliteCode, const QString& what, const UnreadPart& part)
{
    // Damage takes the other path and leaves incompleteRead_ unset, so the incomplete-read handler
    // is not called for it.
    if (isDamageCode(sqliteCode)) {
        markDamaged(what);
        return;
    }
    if (incompleteRead_)
        return;
    // Stored before the handler runs, so writesStopped() is already true inside it. Later reports
    // are dropped and the first part stays.
    incompleteRead_ = part;
    // A part with column C, row 7 and table T reads "C of row 7 of T"; without a column only the
    // table is named.
    const QString unread = part.column.isEmpty() ? part.table : QStringLiteral("%1 of row %2 of %3").arg(part.column).arg(part.row).arg(part.table);
    AppLogger::shared().error(
        QStringLiteral("%1 could not be read whole from %2 (%3). Nothing more is written to it.").arg(unread, path_, what), kLogSource);
    if (onIncompleteRead_)
        onIncompleteRead_(part);
}

void ModelContainer::setIncompleteReadHandler(std::function<void(const UnreadPart&)> handler)
{
    onIncompleteRead_ = std::move(handler);
    // Every handler set after the event gets it, not just the first one. An empty handler only
    // removes the old one.
    if (incompleteRead_ && onIncompleteRead_)
        onIncompleteRead_(*incompleteRead_);
}

void ModelContainer::setDamageHandler(std::function<void(const QString&)> handler)
{
    onDamage_ = std::move(handler);
    if (damaged_ && onDamage_)
        onDamage_(*damaged_);
}

void ModelContainer::markDamaged(const QString& detail)
{
    // Only the first detail is kept, logged and handed on, so the handler is not called again by
    // later reports.
    if (damaged_)
        return;
    damaged_ = detail;
    AppLogger::shared().error(
        QStringLiteral("The store file %1 is damaged (%2). Nothing more is written to it.").arg(path_, detail), kLogSource);
    if (onDamage_)
        onDamage_(detail);
}
