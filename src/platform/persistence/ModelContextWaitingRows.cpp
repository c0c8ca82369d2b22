// The rows a context reads after its store opened: the link tables, at
// opening or with the table they wait for, and the large tables of entities
// read after opening, which the first window does not show.
#include "platform/AppLogger.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/ModelContextRowReader.h"

#include <utility>

static constexpr auto kLogSource = "Halvora/ModelContext";
// From this many rows on, the table of an entity read after opening waits
// until its objects are first needed (at 5 000 meetings the whole start is
// still well within its time).
static qint64 g_readAfterOpeningRows = 10000;

qint64 ModelContext::RowReader::setReadAfterOpeningFromRows(qint64 rows) { return std::exchange(g_readAfterOpeningRows, rows); }

namespace {
// The loaded object of a key. Keys handed out one after another index an
// array, which answers faster than the hash a scan of hundreds of thousands
// of links would ask twice a row.
class KeyLookup {
public:
    KeyLookup(const QHash<qint64, PersistentModel*>& byPk, const std::vector<std::shared_ptr<PersistentModel>>& objects, qint64 highest)
        : byPk_(byPk)
    {
        if (highest <= 0 || highest > 4 * qint64(objects.size()) + 1024)
            return;
        dense_.assign(size_t(highest) + 1, nullptr);
        for (const auto& o : objects)
            if (o->primaryKey() > 0 && o->primaryKey() <= highest)
                dense_[size_t(o->primaryKey())] = o.get();
    }
    PersistentModel* operator()(qint64 pk) const
    {
        return pk > 0 && pk < qint64(dense_.size()) ? dense_[size_t(pk)] : byPk_.value(pk);
    }

private:
    const QHash<qint64, PersistentModel*>& byPk_;
    std::vector<PersistentModel*> dense_;
};
}

bool ModelContext::RowReader::hasUniquePairs(const QString& linkTable) const
{
    // A link table has its two columns alone, so any whole unique index on
    // it (its primary key) keeps each pair to one row.
    SqliteStatement st = container_.database().prepare(QStringLiteral("PRAGMA index_list(%1)").arg(SqliteDatabase::quoteIdentifier(linkTable)));
    while (st.step())
        if (st.columnInt(2) == 1 && st.columnInt(4) == 0)
            return true;
    return false;
}

bool ModelContext::RowReader::readLinkTable(const LinkTableDescription& l, QString* error)
{
    SqliteStatement st = container_.database().prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                                            .arg(SqliteDatabase::quoteIdentifier(l.columns[0]),
                                                                SqliteDatabase::quoteIdentifier(l.columns[1]),
                                                                SqliteDatabase::quoteIdentifier(l.table)));
    if (!st.isValid()) {
        if (error)
            *error = QStringLiteral("Reading %1 failed: %2").arg(l.table, container_.database().lastError());
        return false;
    }
    const KeyLookup find0(context_.byPk_[size_t(l.entity[0])], context_.objects_[size_t(l.entity[0])], context_.maxPk_[size_t(l.entity[0])]);
    const KeyLookup find1(context_.byPk_[size_t(l.entity[1])], context_.objects_[size_t(l.entity[1])], context_.maxPk_[size_t(l.entity[1])]);
    // The lists hold nothing of this table yet and a pair comes once: no
    // look through a list, which for a person in thousands of meetings would
    // make the scan quadratic.
    const bool pairsUnique = hasUniquePairs(l.table);
    const auto add = [pairsUnique](PersistentModel* owner, int relationship, PersistentModel* target) {
        if (!pairsUnique) {
            owner->rawAdd(relationship, target);
            return;
        }
        owner->toManySet_[size_t(relationship)] = true;
        owner->toMany_[size_t(relationship)].push_back(target);
    };
    while (st.step()) {
        PersistentModel* const a = find0(st.columnInt(0));
        PersistentModel* const b = find1(st.columnInt(1));
        // A pair with an object deleted since the store opened stays unlinked.
        if (!a || !b || a->deleted_ || b->deleted_)
            continue;
        add(a, l.relationship[0], b);
        if (l.relationship[1] >= 0)
            add(b, l.relationship[1], a);
    }
    if (st.failed()) {
        if (error)
            *error = QStringLiteral("Reading %1 failed: %2").arg(l.table, st.errorMessage());
        return false;
    }
    return true;
}

void ModelContext::RowReader::chooseDeferredTables()
{
    const auto& entities = container_.schema().entities();
    for (const EntityDescription* e : entities) {
        if (!e->readAfterOpening || e->loadedOnDemand || g_readAfterOpeningRows <= 0)
            continue;
        // Without its covering index (the first start after an update) the
        // table is read at opening, where its pages are read ahead and a
        // window tells of the work.
        const RowPlan& plan = plans_[size_t(e->index)];
        if (e->hasNarrowIndex() && plan.scan == plan.select)
            continue;
        // The highest key bounds the rows closely enough, and costs one step.
        const qint64 highest = container_.database()
                                   .scalarInt(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(SqliteDatabase::quoteIdentifier(e->table())))
                                   .value_or(0);
        context_.deferredRows_[size_t(e->index)] = highest >= g_readAfterOpeningRows;
    }
    for (const EntityDescription* e : entities)
        for (size_t r = 0; r < e->relationships.size(); ++r) {
            const RelationshipDescription& rel = e->relationships[r];
            plans_[size_t(e->index)].waitingLists[r] =
                rel.storage == RelationshipDescription::Storage::LinkTable && context_.deferredRows_[size_t(rel.targetEntity)];
        }
    context_.waitingRows_ = context_.hasRowsToRead();
}

void ModelContext::RowReader::readDeferredRows(int entityIndex)
{
    const size_t ei = size_t(entityIndex);
    if (!context_.deferredRows_[ei])
        return;
    context_.deferredRows_[ei] = 0;
    const auto& entities = container_.schema().entities();
    const EntityDescription& e = *entities[ei];
    // Memory that lacks rows the file holds must not be written back: a
    // failure stops every write and is said, as damage is.
    const auto fail = [this](const QString& why, const QString& table) {
        AppLogger::shared().error(why, kLogSource);
        container_.noteIncompleteRead(container_.database().lastErrorCode(), why, table);
    };
    SqliteStatement st = container_.database().prepare(plans_[ei].scan);
    if (!st.isValid()) {
        fail(QStringLiteral("Reading %1 failed: %2").arg(e.table(), container_.database().lastError()), e.table());
    } else {
        // Nothing of this table is in memory: a new object of it reads the
        // table before it joins.
        const size_t expected = size_t(std::clamp<qint64>(context_.maxPk_[ei], 0, 1 << 22));
        context_.objects_[ei].reserve(expected);
        context_.byPk_[ei].reserve(expected);
        if (e.idAttribute >= 0)
            context_.byId_[ei].reserve(expected);
        const auto made = [&](std::shared_ptr<PersistentModel> o, const std::vector<ForeignKey>& keys) {
            for (const ForeignKey& f : keys) {
                const int target = e.relationships[size_t(f.relationship)].targetEntity;
                if (context_.deferredRows_[size_t(target)])
                    context_.waitingLinks_.push_back({e.index, o->pk_, f.relationship, f.pk});
                else
                    resolveForeignKey(o.get(), f.relationship, f.pk);
            }
            context_.maxPk_[ei] = std::max(context_.maxPk_[ei], o->pk_);
            registerLoaded(std::move(o));
        };
        if (expected >= size_t(readAsideRows)) {
            loadRowsAside(e, st, nullptr, made);
        } else {
            std::vector<ForeignKey> fks;
            while (st.step()) {
                fks.clear();
                made(materializeRow(e, st, fks), fks);
            }
        }
        if (st.failed())
            fail(QStringLiteral("Reading %1 failed: %2").arg(e.table(), st.errorMessage()), e.table());
    }

    // The links of objects read at opening that name these rows. One
    // deleted, or given another link since, keeps what it has now.
    std::erase_if(context_.waitingLinks_, [&](const WaitingLink& w) {
        if (entities[size_t(w.entity)]->relationships[size_t(w.relationship)].targetEntity != entityIndex)
            return false;
        PersistentModel* const source = context_.byPk_[size_t(w.entity)].value(w.pk);
        if (source && !source->deleted_ && !source->toOne_[size_t(w.relationship)] && !source->relationshipDirty_[size_t(w.relationship)])
            resolveForeignKey(source, w.relationship, w.target);
        return true;
    });

    // The link tables with these rows, and the lists that waited for them.
    for (const LinkTableDescription& l : container_.schema().linkTables()) {
        if ((l.entity[0] != entityIndex && l.entity[1] != entityIndex) || context_.deferredRows_[size_t(l.entity[0])]
            || context_.deferredRows_[size_t(l.entity[1])])
            continue;
        QString why;
        if (!readLinkTable(l, &why))
            fail(why, l.table);
        for (int side = 0; side < 2; ++side) {
            const int r = l.relationship[side];
            if (r < 0)
                continue;
            plans_[size_t(l.entity[side])].waitingLists[size_t(r)] = false;
            for (const auto& o : context_.objects_[size_t(l.entity[side])])
                o->toManyUnread_[size_t(r)] = false;
        }
    }
    context_.waitingRows_ = context_.hasRowsToRead();
}
