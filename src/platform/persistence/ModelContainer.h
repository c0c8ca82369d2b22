#pragma once

#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ModelContext.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QStringList>

#include <memory>

// One store file opened for a schema. Opening adapts an older file by itself:
// missing tables and columns are added with their declared defaults; columns of
// attributes that no longer exist are dropped, after a copy of the file is kept
// beside it. A file written by a newer schema is never adapted. A link table whose
// columns are not the two the schema expects makes the opening fail instead of
// guessing. Opening is all or nothing: a file that is damaged, written by a
// newer schema, or cannot be written is refused and left as it was.
class ModelContainer {
public:
    // Why opening failed, for the caller to decide whether a repair can help.
    enum class Failure { none, damaged, newerVersion, folderNotWritable, diskFull, other };

    static std::unique_ptr<ModelContainer> open(
        const Schema& schema, const QString& path, QString* error = nullptr, Failure* failure = nullptr);
    ~ModelContainer();

    // Writes what the write-ahead log holds into the store file, so the file
    // alone is the whole store (a copy of it misses nothing).
    bool checkpoint();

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

private:
    ModelContainer(const Schema& schema, QString path);
    bool adaptSchema(QString* error, Failure* failure);
    Failure classify(Failure known) const;
    bool hasUndeclaredColumns() const;
    // Whether a table, once adapted, would hold a narrow column behind a large one.
    bool needsRebuild(bool dropUndeclared) const;
    bool rebuildTable(const EntityDescription& entity, QString* error);
    void dropRebuildCopy();
    bool ensureNarrowIndex(const EntityDescription& entity, QString* error);
    bool ensureTextIndex(const EntityDescription& entity, QString* error);

    const Schema& schema_;
    QString path_;
    SqliteDatabase db_;
    std::unique_ptr<ModelContext> context_;
    // The copy kept while tables are rebuilt; empty when none is.
    QString rebuildCopy_;
};
