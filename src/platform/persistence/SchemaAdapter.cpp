/*
 * Brings the tables, columns, indexes and triggers of a store file in line with the declared
 * schema. adapt() leads: it checks the file and its recorded version, works out whether columns
 * must be dropped or tables rewritten, keeps a copy if so, and makes the changes in one
 * transaction that it leaves open for the caller to commit. Large columns have to stand behind all
 * others, and most helpers here serve that order. needsRebuild() predicts the column order before
 * the transaction starts, so it must follow the order in which adapt() adds columns.
 * dropRebuildCopy() belongs after the commit.
 */
#include "platform/persistence/SchemaAdapter.h"

#include "core/FixedDates.h"
#include "core/TextRules.h"
#include "platform/AppLogger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVersionNumber>

SchemaAdapter::SchemaAdapter(ModelContainer& container)
    : container_(container)
    , db_(container.db_)
    , schema_(container.schema_)
    , path_(container.path_)
{
}

namespace {
// SQLite derives a column's affinity from these names: VARCHAR converts to text, FLOAT to floating
// point, INTEGER and TIMESTAMP to numbers where possible, and BLOB converts nothing. Lists and
// JSON are kept as bytes.
QString sqlType(AttributeType t)
{
    switch (t) {
    case AttributeType::String:
    case AttributeType::Url:
        return QStringLiteral("VARCHAR");
    case AttributeType::Date:
        return QStringLiteral("TIMESTAMP");
    case AttributeType::Double:
        return QStringLiteral("FLOAT");
    case AttributeType::Int:
    case AttributeType::Bool:
        return QStringLiteral("INTEGER");
    case AttributeType::Uuid:
    case AttributeType::Data:
    case AttributeType::StringList:
    case AttributeType::UuidList:
    case AttributeType::Json:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

// Gives the default as SQL text, or an empty string when the column gets no DEFAULT clause. That
// is so without a declared default, and also for UUIDs and dates even if they declare one.
QString sqlLiteral(const AttributeDescription& a)
{
    const QVariant& v = a.defaultValue;
    if (!v.isValid())
        return {};
    switch (a.type) {
    case AttributeType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case AttributeType::Int:
        return QString::number(v.toLongLong());
    case AttributeType::Double:
        // Seventeen significant digits are enough to read back the same double: 0.1 is written as
        // 0.10000000000000001.
        return QString::number(v.toDouble(), 'g', 17);
    case AttributeType::String:
    case AttributeType::Url: {
        QString s = v.toString();
        // A quote inside an SQL text is written twice, so it's becomes 'it''s'.
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    case AttributeType::Data:
    case AttributeType::StringList:
    case AttributeType::UuidList:
    case AttributeType::Json:
        // Bytes are written as a hex literal: the two characters [] become X'5b5d'.
        return QStringLiteral("X'") + QString::fromLatin1(v.toByteArray().toHex()) + QLatin1Char('\'');
    case AttributeType::Uuid:
    case AttributeType::Date:
        return {};
    }
    return {};
}

// An entity's attributes of one kind in declaration order: the narrow ones
// (large false) or the large ones that are read on first access only.
std::vector<const AttributeDescription*> narrowThenLarge(const EntityDescription& e, bool large)
{
    // The pointers lead into the entity's own attribute list and are valid only as long as that
    // list is unchanged.
    std::vector<const AttributeDescription*> out;
    for (const AttributeDescription& a : e.attributes)
        if (a.lazy == large)
            out.push_back(&a);
    return out;
}

// Serves both CREATE TABLE and ALTER TABLE ADD COLUMN. In the second case SQLite answers the
// default for rows that were there before, so no row needs to be rewritten.
QString columnDefinition(const AttributeDescription& a)
{
    QString d = SqliteDatabase::quoteIdentifier(a.column()) + QLatin1Char(' ') + sqlType(a.type);
    const QString lit = sqlLiteral(a);
    if (!lit.isEmpty())
        d += QStringLiteral(" DEFAULT ") + lit;
    return d;
}
}

namespace {
// The schema version the file was last opened with; empty for a file that
// never recorded one (new, or older than the record).
std::optional<QString> storedSchemaVersion(const SqliteDatabase& db, bool* ok)
{
    *ok = true;
    // The table is looked up first, because selecting from a missing one would fail to prepare and
    // a new file would look like a broken one. ok separates the two: no version with ok true means
    // none was recorded, with ok false that the file could not be read.
    SqliteStatement has = db.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='Z_METADATA'"));
    if (!has.isValid() || !has.step()) {
        *ok = false;
        return std::nullopt;
    }
    if (has.columnInt(0) == 0)
        return std::nullopt;
    SqliteStatement st = db.prepare(QStringLiteral("SELECT Z_PLIST FROM Z_METADATA WHERE Z_VERSION = 1"));
    if (!st.isValid()) {
        *ok = false;
        return std::nullopt;
    }
    // step() returns false both at the end of the rows and on an error; only failed() tells which
    // it was.
    if (!st.step()) {
        *ok = !st.failed();
        return std::nullopt;
    }
    // Bytes that are no JSON object have no such key either and count as no record.
    const QJsonValue v = QJsonDocument::fromJson(st.columnBlob(0)).object().value(QStringLiteral("schemaVersion"));
    if (v.isUndefined())
        return std::nullopt;
    // A value that is not a text becomes an empty string, which isNewer() counts as newer, so the
    // file is refused.
    return v.toString();
}

// Versions are compared number by number ("1.10.0" after "1.9.0"); a text that
// is no version at all counts as newer, since no version of ours wrote it.
bool isNewer(const QString& stored, const QString& ours)
{
    // Text after the numbers is ignored, so "1.9.0-beta" compares as 1.9.0. The count of numbers
    // matters: "1.9.0" is greater than "1.9", so the schema version should keep the same number of
    // parts.
    const QVersionNumber s = QVersionNumber::fromString(stored);
    return s.isNull() || s > QVersionNumber::fromString(ours);
}
}

// Returns true with the transaction still open. On failure the transaction is rolled back, error
// gets the text and failure the kind, which starts as other. The steps before BEGIN cannot be
// undone by that rollback; those after it can.
bool SchemaAdapter::adapt(QString* error, ModelContainer::Failure* failure)
{
    *failure = ModelContainer::Failure::other;
    // The failure is classified before the ROLLBACK, which would replace the connection's last
    // error with its own outcome. Before BEGIN there is nothing to roll back; the statement then
    // fails and its result is ignored.
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        *failure = container_.classify(*failure);
        db_.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // A file that is no database fails here already.
    SqliteStatement mode = db_.prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!mode.isValid() || !mode.step() || mode.columnText(0).toLower() != QLatin1String("wal"))
        return fail(QStringLiteral("The store file is not a usable database: %1").arg(db_.lastError()));
    // Released before going on: a statement still in progress on this connection would make the
    // VACUUM below fail.
    mode = SqliteStatement();
    // In WAL mode, FULL syncs the log at each commit, so a committed change survives a power loss.
    db_.exec(QStringLiteral("PRAGMA synchronous=FULL"));

    bool versionReadable = false;
    const std::optional<QString> stored = storedSchemaVersion(db_, &versionReadable);
    if (!versionReadable)
        return fail(db_.lastError());
    // Only a newer file is refused. One with the same version still goes through all the steps
    // below, which find little to do if its layout already matches.
    if (stored && isNewer(*stored, schema_.version())) {
        *failure = ModelContainer::Failure::newerVersion;
        return fail(QStringLiteral("The store file %1 was written by a newer version of Halvora (schema %2; this version reads %3). "
                                   "It was not opened and was left untouched.")
                        .arg(path_, *stored, schema_.version()));
    }
    // From here on the file is ours or older: a column we no longer declare
    // belongs to an earlier layout and goes, but never unseen.
    const bool dropUndeclared = hasUndeclaredColumns();
    // Both answers are needed before the transaction begins, because the copy they may call for
    // cannot be made inside one.
    const bool rebuild = needsRebuild(dropUndeclared);
    if (dropUndeclared || rebuild) {
        // Dropping loses what those columns held: keep the file as it was first.
        // A rebuild loses nothing, but rewrites whole tables: its copy is kept
        // until the rebuild has committed.
        const QString copy = path_ + QStringLiteral(".backup-")
            + FixedDates::format(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
        // VACUUM cannot run within a transaction, so the copy has to come before BEGIN. VACUUM
        // INTO also refuses a target that exists and is not empty; the name is exact to the
        // second, so two copies within one second would collide.
        SqliteStatement vacuum = db_.prepare(QStringLiteral("VACUUM INTO ?1"));
        if (!vacuum.isValid())
            return fail(db_.lastError());
        vacuum.bindText(1, copy);
        if (!vacuum.execute())
            return fail(QStringLiteral("Keeping a copy before %1 failed: %2")
                            .arg(dropUndeclared ? QStringLiteral("dropping columns") : QStringLiteral("rebuilding tables"), vacuum.errorMessage()));
        // If columns are dropped and tables rebuilt in the same run, the first case wins: the copy
        // is the only place left with the dropped values and must not be recorded for removal.
        if (dropUndeclared)
            AppLogger::shared().info(QStringLiteral("Store copy kept before dropping columns: %1").arg(QFileInfo(copy).fileName()),
                QStringLiteral("Halvora/ModelContainer"));
        else
            rebuildCopy_ = copy;
    }

    // IMMEDIATE takes the write lock at once, so another writer makes the adaption fail here and
    // not halfway through the changes.
    if (!db_.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(QStringLiteral("The store file could not be locked: %1").arg(db_.lastError()));

    if (!db_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
                                 "CREATE TABLE IF NOT EXISTS Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)")))
        return fail(db_.lastError());

    for (const EntityDescription* e : schema_.entities()) {
        const QString table = SqliteDatabase::quoteIdentifier(e->table());
        // The order is narrow attributes, foreign keys, then large attributes. missingColumns()
        // repeats it to predict where added columns will land, so a change here has to be made
        // there too.
        QStringList wanted{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        QStringList defs;
        for (const AttributeDescription* a : narrowThenLarge(*e, false)) {
            wanted << a->column();
            defs << columnDefinition(*a);
        }
        for (const RelationshipDescription& r : e->relationships) {
            if (r.storage == RelationshipDescription::Storage::ForeignKey) {
                wanted << r.column();
                defs << SqliteDatabase::quoteIdentifier(r.column()) + QStringLiteral(" INTEGER");
            }
        }
        for (const AttributeDescription* a : narrowThenLarge(*e, true)) {
            wanted << a->column();
            defs << columnDefinition(*a);
        }
        // An empty list means that the table does not exist.
        const QStringList existing = ModelContainer::tableColumns(db_, e->table());
        if (existing.isEmpty()) {
            const QString sql = QStringLiteral("CREATE TABLE %1 (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, %2)")
                                    .arg(table, defs.join(QStringLiteral(", ")));
            if (!db_.exec(sql))
                return fail(QStringLiteral("Creating %1 failed: %2").arg(e->table(), db_.lastError()));
        } else {
            const QSet<QString> have(existing.begin(), existing.end());
            // The three key columns at the head of wanted have no entry in defs, so definition i -
            // 3 belongs to column i: wanted[3] is described by defs[0]. They come with CREATE
            // TABLE and are not added to an existing table.
            for (int i = 3; i < wanted.size(); ++i) {
                if (have.contains(wanted[i]))
                    continue;
                if (!db_.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, defs[i - 3])))
                    return fail(QStringLiteral("Adding %1.%2 failed: %3").arg(e->table(), wanted[i], db_.lastError()));
            }
            const QSet<QString> keep(wanted.begin(), wanted.end());
            for (const QString& col : existing) {
                if (keep.contains(col) || !dropUndeclared)
                    continue;
                // An index on the column would block dropping it.
                SqliteStatement idx = db_.prepare(QStringLiteral("SELECT il.name FROM pragma_index_list(?1) il "
                                                                 "JOIN pragma_index_info(il.name) ii WHERE ii.name = ?2 AND il.origin = 'c'"));
                // The names are gathered first and dropped afterwards. Only indexes made by CREATE
                // INDEX (origin c) are listed, since SQLite does not let those behind a key or
                // UNIQUE constraint be dropped on their own.
                QStringList indexes;
                if (idx.isValid()) {
                    idx.bindText(1, e->table());
                    idx.bindText(2, col);
                    while (idx.step())
                        indexes << idx.columnText(0);
                }
                // The query is released before the indexes it was reading about are dropped; an
                // open one could block the drop.
                idx = SqliteStatement();
                for (const QString& i : indexes)
                    db_.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(SqliteDatabase::quoteIdentifier(i)));
                if (!db_.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, SqliteDatabase::quoteIdentifier(col))))
                    return fail(QStringLiteral("Dropping %1.%2 failed: %3").arg(e->table(), col, db_.lastError()));
            }
        }
        // The columns are read again, because ADD COLUMN can only append: a narrow column that is
        // new to this table now stands behind any large one and makes the rebuild necessary.
        if (QString why; !narrowColumnsFirst(*e, ModelContainer::tableColumns(db_, e->table())) && !rebuildTable(*e, &why))
            return fail(why);
        // Rows read on demand are found through the key of the object whose list holds them.
        if (e->loadedOnDemand) {
            for (const RelationshipDescription& r : e->relationships) {
                if (!db_.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                  .arg(SqliteDatabase::quoteIdentifier(e->table() + QLatin1Char('_') + r.column()), table,
                                      SqliteDatabase::quoteIdentifier(r.column()))))
                    return fail(QStringLiteral("Indexing %1.%2 failed: %3").arg(e->table(), r.column(), db_.lastError()));
            }
        }
        // An entity that already has its row keeps it, and with it the Z_MAX recorded there.
        // Replacing the row would set that back to 0.
        SqliteStatement pk = db_.prepare(QStringLiteral("INSERT OR IGNORE INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?1, ?2, 0, 0)"));
        pk.bindInt(1, e->entityNumber());
        pk.bindText(2, e->name);
        if (!pk.execute())
            return fail(pk.errorMessage());
    }

    // The key over both columns lets each pair be stored once. An existing table is checked and
    // never altered: the two columns may stand in either order, but any other set of columns ends
    // the adaption.
    for (const LinkTableDescription& l : schema_.linkTables()) {
        const QStringList existing = ModelContainer::tableColumns(db_, l.table);
        if (existing.isEmpty()) {
            const QString c0 = SqliteDatabase::quoteIdentifier(l.columns[0]);
            const QString c1 = SqliteDatabase::quoteIdentifier(l.columns[1]);
            if (!db_.exec(QStringLiteral("CREATE TABLE %1 (%2 INTEGER NOT NULL, %3 INTEGER NOT NULL, PRIMARY KEY (%2, %3))")
                              .arg(SqliteDatabase::quoteIdentifier(l.table), c0, c1)))
                return fail(QStringLiteral("Creating %1 failed: %2").arg(l.table, db_.lastError()));
            continue;
        }
        const QSet<QString> have(existing.begin(), existing.end());
        if (existing.size() != 2 || !have.contains(l.columns[0]) || !have.contains(l.columns[1]))
            return fail(QStringLiteral("Link table %1 has unexpected columns %2 (expected %3)")
                            .arg(l.table, ModelContainer::formatColumnNames(existing), ModelContainer::formatColumnNames({l.columns[0], l.columns[1]})));
    }

    // Runs only when all tables have their final shape. A rebuild drops the old table and its
    // triggers with it, and rebuildTable() brings back only the indexes; ensureTextIndex() makes
    // the triggers again.
    for (const EntityDescription* e : schema_.entities()) {
        if (QString why; !ensureNarrowIndex(*e, &why) || !ensureTextIndex(*e, &why))
            return fail(why);
    }

    // A file without a recorded version never equals ours and goes on to be recorded. The
    // transaction stays open on this way out too.
    if (stored == schema_.version())
        return true;
    QJsonObject plist;
    plist.insert(QStringLiteral("schemaVersion"), schema_.version());
    // A file that already has the row keeps its Z_UUID: only Z_PLIST is replaced on conflict, and
    // the newly made UUID is then unused.
    SqliteStatement meta = db_.prepare(QStringLiteral("INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, ?1, ?2) "
                                                      "ON CONFLICT(Z_VERSION) DO UPDATE SET Z_PLIST = excluded.Z_PLIST"));
    meta.bindText(1, TextRules::uuidString(QUuid::createUuid()));
    meta.bindBlob(2, QJsonDocument(plist).toJson(QJsonDocument::Compact));
    if (!meta.execute())
        return fail(meta.errorMessage());
    meta = SqliteStatement();
    // The transaction stays open: open() commits once the rows are read.
    return true;
}

namespace {
QSet<QString> largeColumns(const EntityDescription& e)
{
    QSet<QString> out;
    for (const AttributeDescription* a : narrowThenLarge(e, true))
        out.insert(a->column());
    return out;
}

// Only relationships stored as a foreign key have a column in the entity's own table; the others
// do not count as declared here.
QSet<QString> declaredColumns(const EntityDescription& e)
{
    QSet<QString> declared{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
    for (const AttributeDescription& a : e.attributes)
        declared.insert(a.column());
    for (const RelationshipDescription& r : e.relationships)
        if (r.storage == RelationshipDescription::Storage::ForeignKey)
            declared.insert(r.column());
    return declared;
}

// Attributes the file lacks, in the order they will be appended.
QStringList missingColumns(const EntityDescription& e, const QSet<QString>& have)
{
    // The order must be the one in which adapt() adds them, or needsRebuild() would judge a layout
    // that never comes about.
    QStringList out;
    for (const AttributeDescription* a : narrowThenLarge(e, false))
        if (!have.contains(a->column()))
            out << a->column();
    for (const RelationshipDescription& r : e.relationships)
        if (r.storage == RelationshipDescription::Storage::ForeignKey && !have.contains(r.column()))
            out << r.column();
    for (const AttributeDescription* a : narrowThenLarge(e, true))
        if (!have.contains(a->column()))
            out << a->column();
    return out;
}
}

bool SchemaAdapter::narrowColumnsFirst(const EntityDescription& e, const QStringList& columns)
{
    // A narrow column behind a large one sits in the large value's overflow
    // pages whenever that value is long, and reading it walks them all.
    const QSet<QString> large = largeColumns(e);
    // One narrow column behind a large one is enough to fail. With ZBODY large, the order Z_PK,
    // ZBODY, ZDATE fails and Z_PK, ZDATE, ZBODY passes. A column that is not declared counts as
    // narrow.
    bool seenLarge = false;
    for (const QString& c : columns) {
        if (large.contains(c))
            seenLarge = true;
        else if (seenLarge)
            return false;
    }
    return true;
}

// Foretells whether rebuildTable() will be needed, without changing anything, so that the copy can
// be made before the transaction starts.
bool SchemaAdapter::needsRebuild(bool dropUndeclared) const
{
    for (const EntityDescription* e : schema_.entities()) {
        const QStringList existing = ModelContainer::tableColumns(db_, e->table());
        // A missing table will be created in the right order and needs no rebuild.
        if (existing.isEmpty())
            continue;
        // The columns as they will stand once the adaption has added and dropped.
        const QSet<QString> declared = declaredColumns(*e);
        QStringList after;
        for (const QString& c : existing)
            if (!dropUndeclared || declared.contains(c))
                after << c;
        // Missing columns go to the end, as ALTER TABLE will put them. If the table ends with the
        // large ZBODY and the schema gains a narrow ZDATE, the list ends in ZBODY, ZDATE and the
        // table has to be rebuilt.
        after << missingColumns(*e, QSet<QString>(existing.begin(), existing.end()));
        if (!narrowColumnsFirst(*e, after))
            return true;
    }
    return false;
}

// Writes the rows into a new table, drops the old one and gives the new one its name. It must run
// inside the adaption's transaction: a failure between the steps leaves the table half replaced,
// and only the rollback restores it.
bool SchemaAdapter::rebuildTable(const EntityDescription& e, QString* error)
{
    // Every column keeps its declaration and every row its values; only the
    // order changes: the large columns go behind all others.
    struct Column {
        QString name;
        QString definition;
    };
    std::vector<Column> narrow;
    std::vector<Column> large;
    const QSet<QString> largeSet = largeColumns(e);
    QStringList keys;
    {
        // The result is read twice. The first pass collects the key columns, because whether a key
        // is written with its column or at the end depends on how many there are. Field 5 is the
        // column's place in the key, or 0 outside it.
        SqliteStatement info = db_.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(SqliteDatabase::quoteIdentifier(e.table())));
        while (info.step())
            if (info.columnInt(5) > 0)
                keys << info.columnText(1);
        info.reset();
        while (info.step()) {
            const QString name = info.columnText(1);
            QString def = SqliteDatabase::quoteIdentifier(name);
            const QString type = info.columnText(2);
            if (!type.isEmpty())
                def += QLatin1Char(' ') + type;
            // A single key is declared with its column, and with the type INTEGER that makes it
            // the rowid, as in the original table. A key of several columns follows further down
            // as a constraint of the table.
            if (keys.size() == 1 && keys.front() == name)
                def += QStringLiteral(" PRIMARY KEY");
            if (info.columnInt(3) != 0)
                def += QStringLiteral(" NOT NULL");
            if (!info.isNull(4))
                def += QStringLiteral(" DEFAULT (") + info.columnText(4) + QLatin1Char(')');
            (largeSet.contains(name) ? large : narrow).push_back({name, def});
        }
        // A read that breaks off looks like the end of the columns. Going on with a short list
        // would lose the remaining ones when the old table is dropped.
        if (info.failed()) {
            *error = QStringLiteral("Reading the columns of %1 failed: %2").arg(e.table(), info.errorMessage());
            return false;
        }
    }
    QStringList defs;
    QStringList names;
    for (const auto* list : {&narrow, &large})
        for (const Column& c : *list) {
            defs << c.definition;
            names << SqliteDatabase::quoteIdentifier(c.name);
        }
    // The single key already stands with its column; a second PRIMARY KEY clause would be an
    // error.
    if (keys.size() > 1) {
        QStringList quoted;
        for (const QString& k : keys)
            quoted << SqliteDatabase::quoteIdentifier(k);
        defs << QStringLiteral("PRIMARY KEY (%1)").arg(quoted.join(QStringLiteral(", ")));
    }
    QStringList indexes;
    {
        // Dropping the table drops its indexes, so their statements are saved first. Those without
        // SQL text are made by SQLite for keys and constraints and come back with the new table.
        SqliteStatement st = db_.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL"));
        st.bindText(1, e.table());
        while (st.step())
            indexes << st.columnText(0);
    }
    const QString table = SqliteDatabase::quoteIdentifier(e.table());
    const QString fresh = SqliteDatabase::quoteIdentifier(e.table() + QStringLiteral("_REBUILD"));
    const QString cols = names.join(QStringLiteral(", "));
    // The order matters: the name is free for the new table only after the old one is dropped, and
    // the saved index statements name that table, so they come last. The copy lists the columns by
    // name on both sides, since their positions differ, and goes in rowid order so that rows are
    // appended.
    QStringList steps{QStringLiteral("CREATE TABLE %1 (%2)").arg(fresh, defs.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid").arg(fresh, cols, table),
        QStringLiteral("DROP TABLE %1").arg(table), QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(fresh, table)};
    steps << indexes;
    for (const QString& sql : steps) {
        if (!db_.exec(sql)) {
            *error = QStringLiteral("Rebuilding %1 failed: %2").arg(e.table(), db_.lastError());
            return false;
        }
    }
    AppLogger::shared().info(QStringLiteral("Store table rebuilt with its large columns last: %1").arg(e.table()),
        QStringLiteral("Halvora/ModelContainer"));
    return true;
}

// Call this only once the rebuild is committed. Only a copy made for a rebuild alone is recorded,
// so one kept before dropping columns stays on disk. A second call does nothing.
void SchemaAdapter::dropRebuildCopy()
{
    if (rebuildCopy_.isEmpty())
        return;
    QFile::remove(rebuildCopy_);
    rebuildCopy_.clear();
}


bool SchemaAdapter::ensureNarrowIndex(const EntityDescription& e, QString* error)
{
    if (!e.hasNarrowIndex())
        return true;
    const QStringList have = ModelContainer::narrowIndexColumns(db_, e);
    // The lists are compared in order, so an index with the same columns in another order is
    // replaced too. An empty list means there is no index.
    if (have == ModelContainer::narrowColumns(e))
        return true;
    // An index of other columns is dropped: it would answer reads that
    // expect the narrow columns from the rows. Building one reads the head of
    // every row, which on a large library takes long; that is left for after
    // opening (buildNarrowIndex) unless the table is empty.
    if (!have.isEmpty() && !db_.exec(QStringLiteral("DROP INDEX %1").arg(SqliteDatabase::quoteIdentifier(e.narrowIndex())))) {
        *error = QStringLiteral("Indexing the narrow columns of %1 failed: %2").arg(e.table(), db_.lastError());
        return false;
    }
    // EXISTS stops at the first row, where a count would read through the table. The answer is 1
    // or 0; no answer at all means the query failed.
    const std::optional<qint64> rows = db_.scalarInt(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)").arg(SqliteDatabase::quoteIdentifier(e.table())));
    if (!rows) {
        *error = QStringLiteral("Reading %1 failed: %2").arg(e.table(), db_.lastError());
        return false;
    }
    // For a table with rows this reports success although no index exists yet. Only an empty one
    // gets its index here.
    return *rows != 0 || ModelContainer::createNarrowIndex(db_, e, error);
}

// Sets up a search table over the searched columns, a second table with a word count and marks for
// each row, and three triggers that keep both in step with the entity's table. If both tables
// already have the right columns, only missing triggers are made; otherwise everything is dropped
// and made anew.
bool SchemaAdapter::ensureTextIndex(const EntityDescription& e, QString* error)
{
    if (e.searchedAttributes.empty())
        return true;
    const QString table = SqliteDatabase::quoteIdentifier(e.table());
    const QString search = SqliteDatabase::quoteIdentifier(e.searchTable());
    const QString info = SqliteDatabase::quoteIdentifier(e.textInfoTable());
    QStringList columns;
    QStringList newKeys;
    QStringList newValues;
    for (const QString& name : e.searchedAttributes) {
        const QString c = SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(name))].column());
        columns << c;
        // The search table holds the text after text_search_key(), while the marks are computed
        // from the values as they are. These are not SQLite's own functions, so a connection must
        // have them registered before it writes to the table, or the triggers make its statement
        // fail.
        newKeys << QStringLiteral("text_search_key(new.%1)").arg(c);
        newValues << QStringLiteral("new.") + c;
    }
    // Counting words is optional: without a counted attribute the stored count is 0.
    const QString counted = e.countedAttribute.isEmpty()
        ? QString()
        : SqliteDatabase::quoteIdentifier(e.attributes[size_t(e.attributeIndex(e.countedAttribute))].column());
    const QString newWords = counted.isEmpty() ? QStringLiteral("0") : QStringLiteral("text_word_count(new.%1)").arg(counted);
    const QString newMarks = QStringLiteral("text_search_marks(%1)").arg(newValues.join(QStringLiteral(", ")));

    // The update trigger fires only for these columns, so changes elsewhere in a row cost nothing
    // here. The counted column is added because its word count must follow even if it is not
    // searched.
    QStringList watched = columns;
    if (!counted.isEmpty() && !watched.contains(counted))
        watched << counted;
    const QString trigger = e.table() + QStringLiteral("_TEXT_");
    // Shared by the insert and update triggers. The search table refuses a second row with the
    // same rowid, so the update trigger deletes the old entry first: changing row 7 removes entry
    // 7 and writes it again. The second table needs no such step, as INSERT OR REPLACE overwrites
    // its row.
    const QString insertRow = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.Z_PK, %3); "
                                             "INSERT OR REPLACE INTO %4 (Z_PK, ZWORDS, ZMARKS) VALUES (new.Z_PK, %5, %6);")
                                  .arg(search, columns.join(QStringLiteral(", ")), newKeys.join(QStringLiteral(", ")), info, newWords, newMarks);
    const QStringList triggers{
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(SqliteDatabase::quoteIdentifier(trigger + QStringLiteral("INSERT")), table, insertRow),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON %3 BEGIN DELETE FROM %4 WHERE rowid = old.Z_PK; %5 END")
            .arg(SqliteDatabase::quoteIdentifier(trigger + QStringLiteral("UPDATE")), watched.join(QStringLiteral(", ")), table, search, insertRow),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN DELETE FROM %3 WHERE rowid = old.Z_PK; "
                       "DELETE FROM %4 WHERE Z_PK = old.Z_PK; END")
            .arg(SqliteDatabase::quoteIdentifier(trigger + QStringLiteral("DELETE")), table, search, info),
    };

    // Plain names this time, to compare with what the file reports; the names in columns are
    // quoted for use in SQL.
    QStringList wantedSearch;
    for (const QString& name : e.searchedAttributes)
        wantedSearch << e.attributes[size_t(e.attributeIndex(name))].column();
    // Only the columns of the two tables are compared. Different trigger or tokenizer text with
    // the same columns does not count as a change, and the triggers in the file then stay as they
    // are.
    const bool current = ModelContainer::tableColumns(db_, e.searchTable()) == wantedSearch
        && ModelContainer::tableColumns(db_, e.textInfoTable()) == QStringList{QStringLiteral("Z_PK"), QStringLiteral("ZWORDS"), QStringLiteral("ZMARKS")};
    QStringList steps;
    if (!current) {
        // Made empty here, with the triggers that keep every row written from
        // now on; the rows already there are indexed after opening, in
        // batches (continueTextIndex), up to the highest key of today. A
        // row changed before its batch comes has its entry from the trigger
        // and is passed over.
        for (const char* kind : {"INSERT", "UPDATE", "DELETE"})
            steps << QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(SqliteDatabase::quoteIdentifier(trigger + QLatin1String(kind)));
        // The last statement records the range still to be indexed: with keys from 5 to 900, ZNEXT
        // is 5 and ZLAST is 900. A table without rows has no highest key, so nothing is recorded
        // and there is nothing to catch up on.
        steps << QStringLiteral("DROP TABLE IF EXISTS %1").arg(search) << QStringLiteral("DROP TABLE IF EXISTS %1").arg(info)
              << QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1')").arg(search, columns.join(QStringLiteral(", ")))
              << QStringLiteral("CREATE TABLE %1 (Z_PK INTEGER PRIMARY KEY, ZWORDS INTEGER, ZMARKS INTEGER)").arg(info)
              << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ZTABLE VARCHAR PRIMARY KEY, ZNEXT INTEGER, ZLAST INTEGER)").arg(ModelContainer::kTextIndexBuild)
              // Each bound on its own: SQLite finds a lone MIN or MAX of the key
              // at the end of the tree, both together by reading every row.
              << QStringLiteral("INSERT OR REPLACE INTO %1 (ZTABLE, ZNEXT, ZLAST) SELECT * FROM (SELECT '%2', (SELECT MIN(Z_PK) FROM %3), "
                                "(SELECT MAX(Z_PK) FROM %3) AS last) WHERE last IS NOT NULL")
                     .arg(ModelContainer::kTextIndexBuild, e.table(), table);
    }
    // Added even when both tables are current, because a rebuild of the entity's table takes its
    // triggers along. IF NOT EXISTS leaves those that are still there.
    steps << triggers;
    for (const QString& sql : steps) {
        if (!db_.exec(sql)) {
            *error = QStringLiteral("Indexing the text of %1 failed: %2").arg(e.table(), db_.lastError());
            return false;
        }
    }
    return true;
}

// Decides whether adapt() will drop columns and must keep a copy for good. Only tables of declared
// entities are looked at, so a table that belongs to no entity is neither reported nor dropped.
// The set of declared names must agree with declaredColumns() and with the wanted list in adapt(),
// or a column in use could be taken for a leftover.
bool SchemaAdapter::hasUndeclaredColumns() const
{
    for (const EntityDescription* e : schema_.entities()) {
        const QStringList existing = ModelContainer::tableColumns(db_, e->table());
        if (existing.isEmpty())
            continue;
        QSet<QString> declared{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        for (const AttributeDescription& a : e->attributes)
            declared.insert(a.column());
        for (const RelationshipDescription& r : e->relationships)
            if (r.storage == RelationshipDescription::Storage::ForeignKey)
                declared.insert(r.column());
        for (const QString& col : existing)
            if (!declared.contains(col))
                return true;
    }
    return false;
}
