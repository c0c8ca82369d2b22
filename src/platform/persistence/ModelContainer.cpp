#include "platform/persistence/ModelContainer.h"

#include "core/TextRules.h"
#include "platform/AppLogger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QVersionNumber>

#include <sqlite3.h>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {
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
        return QString::number(v.toDouble(), 'g', 17);
    case AttributeType::String:
    case AttributeType::Url: {
        QString s = v.toString();
        s.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + s + QLatin1Char('\'');
    }
    case AttributeType::Data:
    case AttributeType::StringList:
    case AttributeType::UuidList:
    case AttributeType::Json:
        return QStringLiteral("X'") + QString::fromLatin1(v.toByteArray().toHex()) + QLatin1Char('\'');
    case AttributeType::Uuid:
    case AttributeType::Date:
        return {};
    }
    return {};
}

QString columnDefinition(const AttributeDescription& a)
{
    QString d = SqliteDatabase::quoteIdentifier(a.column()) + QLatin1Char(' ') + sqlType(a.type);
    const QString lit = sqlLiteral(a);
    if (!lit.isEmpty())
        d += QStringLiteral(" DEFAULT ") + lit;
    return d;
}
}

ModelContainer::ModelContainer(const Schema& schema, QString path)
    : schema_(schema)
    , path_(std::move(path))
{
}

ModelContainer::~ModelContainer()
{
    context_.reset();
    db_.close();
}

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

std::unique_ptr<ModelContainer> ModelContainer::open(const Schema& schema, const QString& path, QString* error, Failure* failure)
{
    std::unique_ptr<ModelContainer> c(new ModelContainer(schema, path));
    Failure kind = Failure::none;
    QString why;
    if (!c->db_.open(path, SqliteDatabase::Mode::ReadWriteCreate)) {
        why = QStringLiteral("The store file could not be opened (%1): %2").arg(path, c->db_.lastError());
        kind = c->classify(Failure::other);
    } else if (c->adaptSchema(&why, &kind)) {
        // The rows are read inside the adapting transaction: a read error
        // rolls the adaption back, so a damaged file is never written.
        c->context_ = std::make_unique<ModelContext>(*c);
        if (c->context_->loadAll(&why) && c->db_.exec(QStringLiteral("COMMIT"))) {
            if (failure)
                *failure = Failure::none;
            return c;
        }
        if (why.isEmpty())
            why = c->db_.lastError();
        kind = c->classify(Failure::other);
        c->context_.reset();
        c->db_.exec(QStringLiteral("ROLLBACK"));
    }
    switch (kind) {
    case Failure::damaged:
        why = QStringLiteral("The store file %1 is damaged (%2). It was not opened and was left untouched.").arg(path, why);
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
    c->db_.closeWithoutCheckpoint();
    if (error)
        *error = why;
    if (failure)
        *failure = kind;
    return nullptr;
}

ModelContainer::Failure ModelContainer::classify(Failure known) const
{
    if (known == Failure::newerVersion || known == Failure::damaged)
        return known;
    const int code = db_.lastErrorCode();
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        return Failure::damaged;
    const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
    if (::access(folder.constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        return Failure::folderNotWritable;
    struct statvfs fs {};
    if (code == SQLITE_FULL || (::statvfs(folder.constData(), &fs) == 0 && quint64(fs.f_bavail) * fs.f_frsize < 64 * 1024))
        return Failure::diskFull;
    return known;
}

bool ModelContainer::checkpoint() { return db_.checkpoint(); }

namespace {
// The schema version the file was last opened with; empty for a file that
// never recorded one (new, or older than the record).
std::optional<QString> storedSchemaVersion(const SqliteDatabase& db, bool* ok)
{
    *ok = true;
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
    if (!st.step()) {
        *ok = !st.failed();
        return std::nullopt;
    }
    const QJsonValue v = QJsonDocument::fromJson(st.columnBlob(0)).object().value(QStringLiteral("schemaVersion"));
    if (v.isUndefined())
        return std::nullopt;
    return v.toString();
}

// Versions are compared number by number ("1.10.0" after "1.9.0"); a text that
// is no version at all counts as newer, since no version of ours wrote it.
bool isNewer(const QString& stored, const QString& ours)
{
    const QVersionNumber s = QVersionNumber::fromString(stored);
    return s.isNull() || s > QVersionNumber::fromString(ours);
}
}

bool ModelContainer::adaptSchema(QString* error, Failure* failure)
{
    *failure = Failure::other;
    auto fail = [&](const QString& what) {
        if (error)
            *error = what;
        *failure = classify(*failure);
        db_.exec(QStringLiteral("ROLLBACK"));
        return false;
    };
    // A file that is no database fails here already.
    SqliteStatement mode = db_.prepare(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!mode.isValid() || !mode.step() || mode.columnText(0).toLower() != QLatin1String("wal"))
        return fail(QStringLiteral("The store file is not a usable database: %1").arg(db_.lastError()));
    mode = SqliteStatement();
    db_.exec(QStringLiteral("PRAGMA synchronous=FULL"));

    bool versionReadable = false;
    const std::optional<QString> stored = storedSchemaVersion(db_, &versionReadable);
    if (!versionReadable)
        return fail(db_.lastError());
    if (stored && isNewer(*stored, schema_.version())) {
        *failure = Failure::newerVersion;
        return fail(QStringLiteral("The store file %1 was written by a newer version of Halvora (schema %2; this version reads %3). "
                                   "It was not opened and was left untouched.")
                        .arg(path_, *stored, schema_.version()));
    }
    // From here on the file is ours or older: a column we no longer declare
    // belongs to an earlier layout and goes, but never unseen.
    const bool dropUndeclared = hasUndeclaredColumns();
    if (dropUndeclared) {
        // Dropping loses what those columns held: keep the file as it was first.
        const QString copy = path_ + QStringLiteral(".backup-")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        SqliteStatement vacuum = db_.prepare(QStringLiteral("VACUUM INTO ?1"));
        if (!vacuum.isValid())
            return fail(db_.lastError());
        vacuum.bindText(1, copy);
        if (!vacuum.execute())
            return fail(QStringLiteral("Keeping a copy before dropping columns failed: %1").arg(vacuum.errorMessage()));
        AppLogger::shared().info(QStringLiteral("Store copy kept before dropping columns: %1").arg(QFileInfo(copy).fileName()),
            QStringLiteral("Halvora/ModelContainer"));
    }

    if (!db_.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(QStringLiteral("The store file could not be locked: %1").arg(db_.lastError()));

    if (!db_.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
                                 "CREATE TABLE IF NOT EXISTS Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)")))
        return fail(db_.lastError());

    for (const EntityDescription* e : schema_.entities()) {
        const QString table = SqliteDatabase::quoteIdentifier(e->table());
        QStringList wanted{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        QStringList defs;
        for (const AttributeDescription& a : e->attributes) {
            wanted << a.column();
            defs << columnDefinition(a);
        }
        for (const RelationshipDescription& r : e->relationships) {
            if (r.storage == RelationshipDescription::Storage::ForeignKey) {
                wanted << r.column();
                defs << SqliteDatabase::quoteIdentifier(r.column()) + QStringLiteral(" INTEGER");
            }
        }
        const QStringList existing = tableColumns(db_, e->table());
        if (existing.isEmpty()) {
            const QString sql = QStringLiteral("CREATE TABLE %1 (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, %2)")
                                    .arg(table, defs.join(QStringLiteral(", ")));
            if (!db_.exec(sql))
                return fail(QStringLiteral("Creating %1 failed: %2").arg(e->table(), db_.lastError()));
        } else {
            const QSet<QString> have(existing.begin(), existing.end());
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
                QStringList indexes;
                if (idx.isValid()) {
                    idx.bindText(1, e->table());
                    idx.bindText(2, col);
                    while (idx.step())
                        indexes << idx.columnText(0);
                }
                idx = SqliteStatement();
                for (const QString& i : indexes)
                    db_.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(SqliteDatabase::quoteIdentifier(i)));
                if (!db_.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, SqliteDatabase::quoteIdentifier(col))))
                    return fail(QStringLiteral("Dropping %1.%2 failed: %3").arg(e->table(), col, db_.lastError()));
            }
        }
        SqliteStatement pk = db_.prepare(QStringLiteral("INSERT OR IGNORE INTO Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER, Z_MAX) VALUES (?1, ?2, 0, 0)"));
        pk.bindInt(1, e->entityNumber());
        pk.bindText(2, e->name);
        if (!pk.execute())
            return fail(pk.errorMessage());
    }

    for (const LinkTableDescription& l : schema_.linkTables()) {
        const QStringList existing = tableColumns(db_, l.table);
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
                            .arg(l.table, formatColumnNames(existing), formatColumnNames({l.columns[0], l.columns[1]})));
    }

    if (stored == schema_.version())
        return true;
    QJsonObject plist;
    plist.insert(QStringLiteral("schemaVersion"), schema_.version());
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

bool ModelContainer::hasUndeclaredColumns() const
{
    for (const EntityDescription* e : schema_.entities()) {
        const QStringList existing = tableColumns(db_, e->table());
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
