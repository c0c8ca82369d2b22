// The store's work after opening: filling a text index in batches, checking
// the file, taking turns with the main context's saves, and what happens
// once damage is met.
#include "platform/persistence/ModelContainer.h"

#include "core/TextRules.h"
#include "platform/AppLogger.h"
#include "platform/persistence/StopSignal.h"

#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <thread>

namespace {
const QString kLogSource = QStringLiteral("Halvora/ModelContainer");

// Any schema object counts here, since sqlite_master lists indexes, triggers and views beside
// tables. A query that fails reads as "not there".
bool tableExists(const SqliteDatabase& db, const QString& name)
{
    SqliteStatement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1"));
    st.bindText(1, name);
    return st.step() && st.columnInt(0) > 0;
}
}

bool ModelContainer::isDamageCode(int code)
{
    // SQLite's extended codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB)
    // & 0xff is 11, SQLITE_CORRUPT, and so counts as damage too.
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// Returns the text of the first problem, or nothing when the file passes, when the check was
// stopped, or when reading failed for a reason other than damage. The check runs on a read-only
// connection of its own, opened from the path.
std::optional<QString> ModelContainer::integrityProblem(const QString& path, StopSignal* stop)
{
    // Only damage is reported: a file that cannot be read here (a folder
    // that takes no writes, a full disk) is the opening's to name.
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::Mode::ReadOnly))
        return isDamageCode(db.lastErrorCode()) ? std::optional<QString>(db.lastError()) : std::nullopt;
    // A check nobody waits for any more ends where it is, and finds nothing:
    // what an interrupted check says (pages it never reached) is no finding.
    const StopSignal::Watch watch(stop, db);
    // Without a stop signal the check runs to its end.
    auto stopped = [stop] { return stop && stop->raised(); };
    SqliteStatement st = db.prepare(QStringLiteral("PRAGMA quick_check(1)"));
    if (!st.isValid())
        return isDamageCode(db.lastErrorCode()) ? std::optional<QString>(db.lastError()) : std::nullopt;
    if (stopped())
        return std::nullopt;
    if (!st.step()) {
        if (stopped() || !isDamageCode(db.lastErrorCode()))
            return std::nullopt;
        return st.errorMessage();
    }
    // The argument 1 ends the check at its first finding, so this one row holds either "ok" or
    // that finding.
    const QString answer = st.columnText(0);
    if (answer == QLatin1String("ok") || stopped())
        return std::nullopt;
    return answer;
}

// An entity keeps a row in kTextIndexBuild while its index is being filled, and continueTextIndex
// deletes that row with the last batch. A count that fails gives false, so an index in doubt is
// not reported as complete.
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

// Fills one batch in one transaction: it takes up the range stored as ZNEXT and ZLAST, indexes
// rows until something ends the batch, and stores where to go on. Index rows and progress commit
// together, so neither gets ahead of the other when a batch is lost. While progress.complete is
// false without an error, another call carries on.
ModelContainer::TextIndexProgress ModelContainer::continueTextIndex(SqliteDatabase& db, const EntityDescription& e, int budgetMs,
    const std::atomic_bool* stop)
{
    TextIndexProgress progress;
    // The message and code are taken before the ROLLBACK, as a further statement on the connection
    // can replace them.
    auto failed = [&](const QString& what) {
        progress.error = QStringLiteral("%1: %2").arg(what, db.lastError());
        progress.damaged = isDamageCode(db.lastErrorCode());
        db.exec(QStringLiteral("ROLLBACK"));
        return progress;
    };
    const QString table = SqliteDatabase::quoteIdentifier(e.table());
    const QString info = SqliteDatabase::quoteIdentifier(e.textInfoTable());
    QStringList columns;
    for (const QString& name : e.searchedAttributes)
        columns << SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(name))].column());
    // A counted attribute that is searched as well is read only once. With searched columns A, B
    // and B counted, countedColumn is 1; with C counted, C is appended to the columns read and
    // countedColumn is 2.
    const int counted = e.countedAttribute.isEmpty()
        ? -1
        : int(columns.indexOf(SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(e.countedAttribute))].column())));
    QStringList read = columns;
    if (!e.countedAttribute.isEmpty() && counted < 0)
        read << SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(e.countedAttribute))].column());
    const int countedColumn = e.countedAttribute.isEmpty() ? -1 : (counted >= 0 ? counted : int(read.size()) - 1);

    // Taken before the write lock and held until the return, so a save waits for this turn instead
    // of running into SQLite's lock.
    const WriteTurns::Turn turn(WriteTurns::background);
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(QStringLiteral("Locking the store failed"));
    qint64 next = 0;
    // If last stays -1, nothing is waiting to be filled for this entity: the transaction commits
    // empty and the index is reported complete.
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
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?%1").arg(i + 2);
        // A row with an info entry is skipped as indexed, so its rowid is not inserted twice. The
        // ascending order matters: only then does next = pk + 1 stand for everything before it.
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
                // Column 0 of the row is Z_PK and parameter ?1 the rowid, hence c + 1 for reading
                // and c + 2 for binding. NULL is bound explicitly, so the previous row's text
                // cannot stay in its place.
                if (rows.isNull(c + 1)) {
                    addSearch.bindNull(c + 2);
                    continue;
                }
                const QByteArrayView bytes = rows.columnBytes(c + 1);
                const QString key = TextRules::searchKey(QString::fromUtf8(bytes.data(), bytes.size()));
                marked = marked || TextRules::hasCombiningMark(key);
                addSearch.bindText(c + 2, key);
            }
            qint64 words = 0;
            if (countedColumn >= 0 && !rows.isNull(countedColumn + 1)) {
                // Text as SQLite hands it to the triggers' word count.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows.handle(), countedColumn + 1));
                // The length is asked for after the text: sqlite3_column_text may convert the
                // value, which changes its byte count.
                words = TextRules::spaceSeparatedWordCount(QByteArrayView(text, sqlite3_column_bytes(rows.handle(), countedColumn + 1)));
            }
            addInfo.reset();
            addInfo.bindInt(1, pk);
            addInfo.bindInt(2, words);
            addInfo.bindInt(3, marked ? 1 : 0);
            if (!addSearch.execute() || !addInfo.execute())
                return failed(QStringLiteral("Indexing the text of %1 failed").arg(e.table()));
            next = pk + 1;
            // Looked at after the row is written, so even a budget of 0 moves on by one row. If
            // the batch ends on the last row, say 500, ZNEXT becomes 501 and the next call finds
            // the range 501 to 500 empty and finishes.
            if (clock.elapsed() >= budgetMs || WriteTurns::shared().foregroundWaiting() || (stop && stop->load())) {
                reachedEnd = false;
                break;
            }
        }
        // step() is false at the end and on an error alike. Without this test a read error would
        // pass for the end, and the build row would be deleted over a half-filled index.
        if (rows.failed())
            return failed(QStringLiteral("Reading the text of %1 failed").arg(e.table()));
        rows.reset();
        SqliteStatement mark = db.prepare(reachedEnd ? QStringLiteral("DELETE FROM %1 WHERE ZTABLE = ?1").arg(kTextIndexBuild)
                                                     : QStringLiteral("UPDATE %1 SET ZNEXT = ?2 WHERE ZTABLE = ?1").arg(kTextIndexBuild));
        mark.bindText(1, e.table());
        if (!reachedEnd)
            mark.bindInt(2, next);
        if (!mark.execute())
            return failed(QStringLiteral("Keeping the index's progress failed"));
    }
    if (!db.exec(QStringLiteral("COMMIT")))
        return failed(QStringLiteral("Committing the text index failed"));
    progress.complete = reachedEnd;
    // An entity that had nothing to fill is complete as well, but is not logged as built.
    if (reachedEnd && last >= 0)
        AppLogger::shared().info(QStringLiteral("Store text index built: %1").arg(e.table()), kLogSource);
    // These counts only report progress: one that fails becomes 0 and leaves the committed batch
    // as it is.
    progress.indexed = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(info)).value_or(0);
    progress.rows = db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).value_or(0);
    return progress;
}

ModelContainer::WriteTurns& ModelContainer::WriteTurns::shared()
{
    static WriteTurns turns;
    return turns;
}

void ModelContainer::WriteTurns::foregroundEnter()
{
    // Announced before blocking on the mutex, so a running batch sees it after its current row.
    // The count drops only once the lock is held; until then backgroundEnter gives way.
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
        // A save may have announced itself between the look above and the lock; then the lock is
        // handed back and the wait starts over.
        if (!foregroundWaiting())
            return;
        mutex_.unlock();
    }
}

void ModelContainer::WriteTurns::backgroundLeave() { mutex_.unlock(); }

// Failures that are not damage, such as a busy file, leave the container as it was.
void ModelContainer::noteFailure(int sqliteCode, const QString& what)
{
    if (isDamageCode(sqliteCode))
        markDamaged(what);
}

void ModelContainer::markDamaged(const QString& detail)
{
    if (damaged_)
        return;
    // Set before the callback runs, so a report of damage made from inside it returns at once. The
    // first detail is the one that stays.
    damaged_ = detail;
    AppLogger::shared().error(
        QStringLiteral("The store file %1 is damaged (%2). Nothing more is written to it.").arg(path_, detail), kLogSource);
    if (onDamage_)
        onDamage_(detail);
}
