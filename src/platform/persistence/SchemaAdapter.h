#pragma once

#include "platform/persistence/ModelContainer.h"

#include <QString>
#include <QStringList>

// Brings a store file to its container's schema while it opens: missing
// tables and columns are added with their declared defaults, columns of
// attributes that no longer exist are dropped after a copy of the file is
// kept beside it, tables whose large columns stand before narrow ones are
// rebuilt (their copy kept until the rebuild has committed), and the
// indexes the schema asks for are made or prepared. A file written by a
// newer schema is never adapted.
class SchemaAdapter {
public:
    explicit SchemaAdapter(ModelContainer& container);

    // Leaves the adapting transaction open on success: the container commits
    // it once the rows are read. On failure everything is rolled back.
    bool adapt(QString* error, ModelContainer::Failure* failure);
    // The copy kept for a rebuild adds nothing once the file is committed,
    // or once it is left as it was before the rebuild.
    void dropRebuildCopy();

    // See ModelContainer::narrowColumnsFirst.
    static bool narrowColumnsFirst(const EntityDescription& entity, const QStringList& columns);

private:
    bool hasUndeclaredColumns() const;
    // Whether a table, once adapted, would hold a narrow column behind a large one.
    bool needsRebuild(bool dropUndeclared) const;
    bool rebuildTable(const EntityDescription& entity, QString* error);
    bool ensureNarrowIndex(const EntityDescription& entity, QString* error);
    bool ensureTextIndex(const EntityDescription& entity, QString* error);

    ModelContainer& container_;
    SqliteDatabase& db_;
    const Schema& schema_;
    const QString& path_;
    // The copy kept while tables are rebuilt; empty when none is.
    QString rebuildCopy_;
};
