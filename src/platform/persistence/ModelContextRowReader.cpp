// Reads the objects of a store into its context: every row at opening
// (the scan of a table without its covering index on a thread of its own),
// the rows of entities loaded on demand when first asked for, and large
// values on first access.
#include "platform/persistence/ModelContextRowReader.h"

#include "platform/AppLogger.h"
#include "platform/persistence/BatchHandoff.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/PagePrefetch.h"

#include <QSet>

#include <thread>
#include <utility>

static constexpr auto kLogSource = "Halvora/ModelContext";
// From this many rows on, reading ahead on other threads pays for starting
// them (at 5 000 meetings it still costs more than it saves).
static qint64 g_readAheadRows = 20000;

qint64 ModelContext::RowReader::setReadAheadFromRows(qint64 rows) { return std::exchange(g_readAheadRows, rows); }

ModelContext::RowReader::RowReader(ModelContext& context)
    : context_(context)
    , container_(context.container_)
{
    plans_.resize(container_.schema().entities().size());
    for (const EntityDescription* e : container_.schema().entities()) {
        RowPlan& plan = plans_[size_t(e->index)];
        QStringList cols{QStringLiteral("Z_PK")};
        for (size_t i = 0; i < e->attributes.size(); ++i) {
            if (e->attributes[i].lazy)
                continue;
            plan.attributes.push_back(int(i));
            cols << SqliteDatabase::quoteIdentifier(e->attributes[i].column());
        }
        plan.pools.resize(plan.attributes.size());
        for (size_t r = 0; r < e->relationships.size(); ++r) {
            const RelationshipDescription& rel = e->relationships[r];
            if (rel.storage == RelationshipDescription::Storage::ForeignKey) {
                plan.foreignKeys.push_back(int(r));
                cols << SqliteDatabase::quoteIdentifier(rel.column());
            } else if (rel.storage == RelationshipDescription::Storage::InverseForeignKey
                && container_.schema().entities()[size_t(rel.targetEntity)]->loadedOnDemand) {
                plan.unreadLists[r] = true;
            }
        }
        plan.select = QStringLiteral("SELECT %1 FROM %2 ORDER BY Z_PK").arg(cols.join(QStringLiteral(", ")), SqliteDatabase::quoteIdentifier(e->table()));
        // Rows with large values hold one head per page; the covering index
        // holds the same columns densely.
        plan.scan = ModelContainer::hasNarrowIndex(container_.database(), *e) ? QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 ORDER BY Z_PK")
                                              .arg(cols.join(QStringLiteral(", ")), SqliteDatabase::quoteIdentifier(e->table()),
                                                  SqliteDatabase::quoteIdentifier(e->narrowIndex()))
                                        : plan.select;
    }
}

void ModelContext::RowReader::readRow(const EntityDescription& e, const SqliteStatement& st, QVariant* values, std::vector<ForeignKey>& fks)
{
    RowPlan& plan = plans_[size_t(e.index)];
    int c = 1;
    for (size_t k = 0; k < plan.attributes.size(); ++k, ++c)
        values[k] = ColumnValues::read(st, c, e.attributes[size_t(plan.attributes[k])], &plan.pools[k]);
    for (int r : plan.foreignKeys) {
        if (!st.isNull(c))
            fks.push_back({r, st.columnInt(c)});
        ++c;
    }
}

std::shared_ptr<PersistentModel> ModelContext::RowReader::makeObject(const EntityDescription& e, qint64 pk, std::vector<QVariant>& values)
{
    const RowPlan& plan = plans_[size_t(e.index)];
    std::shared_ptr<PersistentModel> o = e.materialize();
    o->context_ = &context_;
    o->pk_ = pk;
    o->persisted_ = true;
    for (size_t i = 0; i < e.attributes.size(); ++i)
        if (e.attributes[i].lazy)
            o->loaded_[i] = false;
    o->adoptSlots(plan.attributes, values);
    for (size_t r = 0; r < e.relationships.size(); ++r)
        if (e.relationships[r].toMany)
            o->toManySet_[r] = true;
    o->toManyUnread_ = plan.unreadLists | plan.waitingLists;
    return o;
}

std::shared_ptr<PersistentModel> ModelContext::RowReader::materializeRow(const EntityDescription& e, const SqliteStatement& st, std::vector<ForeignKey>& fks)
{
    RowPlan& plan = plans_[size_t(e.index)];
    plan.values.resize(plan.attributes.size());
    readRow(e, st, plan.values.data(), fks);
    return makeObject(e, st.columnInt(0), plan.values);
}

void ModelContext::RowReader::registerLoaded(std::shared_ptr<PersistentModel> object)
{
    const size_t ei = size_t(object->entity_->index);
    context_.byPk_[ei].insert(object->pk_, object.get());
    context_.indexId(object.get());
    context_.objects_[ei].push_back(std::move(object));
}

void ModelContext::RowReader::resolveForeignKey(PersistentModel* object, int relationship, qint64 pk)
{
    const RelationshipDescription& rel = object->entity_->relationships[size_t(relationship)];
    PersistentModel* const target = context_.byPk_[size_t(rel.targetEntity)].value(pk);
    if (!target)
        return;
    object->toOne_[size_t(relationship)] = target;
    if (rel.inverseIndex < 0)
        target->incoming_.emplace_back(object, relationship);
    else if (!target->entity_->relationships[size_t(rel.inverseIndex)].toMany)
        target->toOne_[size_t(rel.inverseIndex)] = object;
    else
        // Into an unread list too: every link in memory stands on both sides,
        // so whichever object goes first can take itself out of the other.
        target->toMany_[size_t(rel.inverseIndex)].push_back(object);
}

bool ModelContext::RowReader::loadAll(QString* error)
{
    const auto& entities = container_.schema().entities();
    struct PendingFk {
        PersistentModel* object;
        int relationship;
        qint64 pk;
    };
    std::vector<PendingFk> later;
    std::vector<ForeignKey> fks;
    chooseDeferredTables();
    for (const EntityDescription* e : entities) {
        const RowPlan& plan = plans_[size_t(e->index)];
        qint64 maxPk = container_.database()
                           .scalarInt(QStringLiteral("SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_ENT = %1").arg(e->entityNumber()))
                           .value_or(0);
        const auto highestRow = [&] {
            return container_.database()
                .scalarInt(QStringLiteral("SELECT MAX(Z_PK) FROM %1").arg(SqliteDatabase::quoteIdentifier(e->table())))
                .value_or(0);
        };
        if (e->loadedOnDemand || context_.deferredRows_[size_t(e->index)]) {
            // Keys of new objects must stay clear of every row, read or not.
            context_.maxPk_[size_t(e->index)] = std::max(maxPk, highestRow());
            context_.unreadRows_[size_t(e->index)] = e->loadedOnDemand;
            continue;
        }
        SqliteStatement st = container_.database().prepare(plan.scan);
        if (!st.isValid()) {
            if (error)
                *error = QStringLiteral("Reading %1 failed: %2").arg(e->table(), container_.database().lastError());
            return false;
        }
        auto& list = context_.objects_[size_t(e->index)];
        // The highest key handed out so far bounds the row count well enough
        // to size the lists and the index once.
        const size_t expected = size_t(std::clamp<qint64>(maxPk, 0, 1 << 22));
        list.reserve(expected);
        context_.byPk_[size_t(e->index)].reserve(expected);
        if (e->idAttribute >= 0)
            context_.byId_[size_t(e->index)].reserve(expected);
        // Without its covering index a table of wide rows is read one page
        // per row (the first start after an update): other threads read
        // those pages ahead of the scan, and the scan runs on a thread of its
        // own while this one makes the objects. Over the covering index the
        // reading still takes as long as the making: a large table is read
        // on a thread of its own as well, without the read-ahead, which its
        // dense pages do not need.
        std::optional<PagePrefetch> prefetch;
        bool aside = false;
        if (e->hasNarrowIndex() && plan.scan == plan.select) {
            const qint64 highest = highestRow();
            if (highest >= g_readAheadRows) {
                prefetch.emplace(container_.database().handle(), container_.path(), e->table(), highest);
                aside = true;
            }
        } else {
            aside = highestRow() >= readAsideRows;
        }
        auto made = [&](std::shared_ptr<PersistentModel> o, const std::vector<ForeignKey>& keys) {
            for (const ForeignKey& f : keys) {
                const int target = e->relationships[size_t(f.relationship)].targetEntity;
                // A target read before is linked at once; only links to rows
                // still to come wait, so the waiting list stays short.
                if (context_.deferredRows_[size_t(target)])
                    context_.waitingLinks_.push_back({e->index, o->pk_, f.relationship, f.pk});
                else if (target < e->index)
                    resolveForeignKey(o.get(), f.relationship, f.pk);
                else
                    later.push_back({o.get(), f.relationship, f.pk});
            }
            maxPk = std::max(maxPk, o->pk_);
            registerLoaded(std::move(o));
        };
        if (aside) {
            loadRowsAside(*e, st, prefetch ? &*prefetch : nullptr, made);
        } else {
            while (st.step()) {
                fks.clear();
                made(materializeRow(*e, st, fks), fks);
            }
        }
        if (st.failed()) {
            if (error)
                *error = QStringLiteral("Reading %1 failed: %2").arg(e->table(), st.errorMessage());
            return false;
        }
        context_.maxPk_[size_t(e->index)] = maxPk;
    }

    for (const PendingFk& f : later)
        resolveForeignKey(f.object, f.relationship, f.pk);

    for (const LinkTableDescription& l : container_.schema().linkTables())
        if (!context_.deferredRows_[size_t(l.entity[0])] && !context_.deferredRows_[size_t(l.entity[1])] && !readLinkTable(l, error))
            return false;
    return true;
}

bool ModelContext::RowReader::isDeletePending(int entityIndex, qint64 pk) const
{
    return std::find(context_.deletedRows_.begin(), context_.deletedRows_.end(), std::make_pair(entityIndex, pk)) != context_.deletedRows_.end();
}

PersistentModel* ModelContext::RowReader::objectForRow(const EntityDescription& e, const SqliteStatement& st)
{
    const qint64 pk = st.columnInt(0);
    if (PersistentModel* known = context_.byPk_[size_t(e.index)].value(pk))
        return known;
    if (isDeletePending(e.index, pk))
        return nullptr;
    std::vector<ForeignKey> fks;
    std::shared_ptr<PersistentModel> o = materializeRow(e, st, fks);
    for (const ForeignKey& f : fks)
        resolveForeignKey(o.get(), f.relationship, f.pk);
    PersistentModel* const raw = o.get();
    registerLoaded(std::move(o));
    return raw;
}

void ModelContext::RowReader::mergeReadList(std::vector<PersistentModel*>& list, const std::vector<PersistentModel*>& read)
{
    std::vector<PersistentModel*> merged = read;
    if (!list.empty()) {
        const QSet<PersistentModel*> seen(read.begin(), read.end());
        for (PersistentModel* m : list)
            if (!seen.contains(m))
                merged.push_back(m);
    }
    list = std::move(merged);
}

void ModelContext::RowReader::readToMany(PersistentModel* owner, int relationship)
{
    const RelationshipDescription& rel = owner->entity_->relationships[size_t(relationship)];
    if (rel.storage == RelationshipDescription::Storage::LinkTable) {
        // Only a list in a link table with a table that waits is unread:
        // reading that table fills it. Beside the window it holds what is
        // in memory until the read's last step closes it.
        if (context_.deferredRows_[size_t(rel.targetEntity)] && !context_.readWaitingRowsFor(rel.targetEntity))
            return;
        owner->toManyUnread_[size_t(relationship)] = false;
        return;
    }
    const EntityDescription& target = *container_.schema().entities()[size_t(rel.targetEntity)];
    const RelationshipDescription& back = target.relationships[size_t(rel.inverseIndex)];
    // The rows read name their other objects, which must be in memory; until
    // the read beside the window has made them, the list stays unread.
    if (context_.waitingRows_ && !context_.readWaitingRowsFor(target.index))
        return;
    std::vector<PersistentModel*> read;
    if (owner->persisted_) {
        SqliteStatement& st = context_.statement(QStringLiteral("%1 WHERE %2 = ?1 ORDER BY Z_PK")
                                            .arg(plans_[size_t(target.index)].select.section(QStringLiteral(" ORDER BY"), 0, 0),
                                                SqliteDatabase::quoteIdentifier(back.column())));
        if (st.isValid()) {
            st.bindInt(1, owner->pk_);
            while (st.step()) {
                PersistentModel* const o = objectForRow(target, st);
                // A row whose link changed in memory belongs to another list now.
                if (o && o->toOne_[size_t(rel.inverseIndex)] == owner)
                    read.push_back(o);
            }
            if (st.failed()) {
                AppLogger::shared().error(QStringLiteral("Reading %1 of %2 failed: %3").arg(rel.name, owner->entity_->name, st.errorMessage()), kLogSource);
                container_.noteIncompleteRead(container_.database().lastErrorCode(), st.errorMessage(), {target.table()});
                owner->linkUnreadable_[size_t(relationship)] = true;
            }
            st.reset();
        } else {
            AppLogger::shared().error(QStringLiteral("Reading %1 of %2 failed: %3").arg(rel.name, owner->entity_->name, container_.database().lastError()), kLogSource);
            container_.noteIncompleteRead(container_.database().lastErrorCode(), container_.database().lastError(), {target.table()});
            owner->linkUnreadable_[size_t(relationship)] = true;
        }
    }
    owner->toManyUnread_[size_t(relationship)] = false;
    mergeReadList(owner->toMany_[size_t(relationship)], read);
}

void ModelContext::RowReader::readRemainingRows(int entityIndex)
{
    context_.unreadRows_[size_t(entityIndex)] = false;
    const EntityDescription& e = *container_.schema().entities()[size_t(entityIndex)];
    SqliteStatement st = container_.database().prepare(plans_[size_t(entityIndex)].select);
    if (!st.isValid()) {
        AppLogger::shared().error(QStringLiteral("Reading %1 failed: %2").arg(e.table(), container_.database().lastError()), kLogSource);
        container_.noteIncompleteRead(container_.database().lastErrorCode(), container_.database().lastError(), {e.table()});
        return;
    }
    while (st.step())
        objectForRow(e, st);
    if (st.failed()) {
        AppLogger::shared().error(QStringLiteral("Reading %1 failed: %2").arg(e.table(), st.errorMessage()), kLogSource);
        container_.noteIncompleteRead(container_.database().lastErrorCode(), st.errorMessage(), {e.table()});
    }
    auto& list = context_.objects_[size_t(entityIndex)];
    // Store order, then the objects inserted since in the order they came.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->pk_ < b->pk_; });

    // Every row is in memory now: the lists that waited for them are complete.
    for (size_t r = 0; r < e.relationships.size(); ++r) {
        const RelationshipDescription& rel = e.relationships[r];
        if (rel.inverseIndex < 0)
            continue;
        const auto& owners = context_.objects_[size_t(rel.targetEntity)];
        QHash<PersistentModel*, std::vector<PersistentModel*>> read;
        for (const auto& o : list)
            if (PersistentModel* owner = o->toOne_[r]; owner && owner->toManyUnread_[size_t(rel.inverseIndex)])
                read[owner].push_back(o.get());
        for (const auto& owner : owners) {
            if (!owner->toManyUnread_[size_t(rel.inverseIndex)])
                continue;
            owner->toManyUnread_[size_t(rel.inverseIndex)] = false;
            mergeReadList(owner->toMany_[size_t(rel.inverseIndex)], read.value(owner.get()));
        }
    }
}

std::optional<QVariant> ModelContext::RowReader::loadLazyValue(const PersistentModel& object, int attribute)
{
    const AttributeDescription& a = object.entity_->attributes[size_t(attribute)];
    if (!object.persisted_)
        return a.defaultValue;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?1")
                            .arg(SqliteDatabase::quoteIdentifier(a.column()), SqliteDatabase::quoteIdentifier(object.entity_->table()));
    int code = 0;
    QString why;
    // A read that fails for a passing reason (the file busy beyond the wait,
    // a network home that answered stale once) is tried once more.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SqliteStatement& st = context_.statement(sql);
        if (st.isValid()) {
            st.bindInt(1, object.pk_);
            std::optional<QVariant> v = st.step() ? ColumnValues::read(st, 0, a) : a.defaultValue;
            const bool failed = st.failed();
            why = st.errorMessage();
            code = container_.database().lastErrorCode();
            st.reset();
            if (!failed)
                return v;
        } else {
            why = container_.database().lastError();
            code = container_.database().lastErrorCode();
        }
        if (ModelContainer::isDamageCode(code))
            break;
        if (attempt == 1)
            AppLogger::shared().warning(QStringLiteral("Reading %1 of %2 failed: %3; reading it again").arg(a.name, object.entity_->name, why), kLogSource);
    }
    // A value the file cannot give is not an empty one: it is not kept, and
    // nothing more is written, since whatever is made of what stands in for
    // it would replace the stored value.
    AppLogger::shared().error(QStringLiteral("Reading %1 of %2 failed: %3").arg(a.name, object.entity_->name, why), kLogSource);
    container_.noteIncompleteRead(code, why, {object.entity_->table(), a.column(), object.pk_});
    return std::nullopt;
}

bool ModelContext::RowReader::readBatch(const EntityDescription& e, SqliteStatement& st, RowBatch& b, PagePrefetch* prefetch)
{
    const size_t columns = plans_[size_t(e.index)].attributes.size();
    b.keys.clear();
    b.fks.clear();
    b.fkStart.clear();
    b.values.resize(rowsPerBatch * columns);
    std::vector<ForeignKey> fks;
    while (b.keys.size() < rowsPerBatch) {
        if (!st.step())
            return false;
        const qint64 key = st.columnInt(0);
        fks.clear();
        readRow(e, st, b.values.data() + b.keys.size() * columns, fks);
        b.fkStart.push_back(b.fks.size());
        b.fks.insert(b.fks.end(), fks.begin(), fks.end());
        b.keys.push_back(key);
        if (prefetch)
            prefetch->passed(key);
    }
    return true;
}

void ModelContext::RowReader::loadRowsAside(const EntityDescription& e, SqliteStatement& st, PagePrefetch* prefetch,
    const std::function<void(std::shared_ptr<PersistentModel>, const std::vector<ForeignKey>&)>& made)
{
    const size_t columns = plans_[size_t(e.index)].attributes.size();
    BatchHandoff<RowBatch> handoff;
    // The statement, its connection and the plan's text pools are used by
    // the reader alone until it ends; this thread only makes objects.
    std::thread reader([&] {
        for (bool more = true; more;) {
            RowBatch b = handoff.empty();
            more = readBatch(e, st, b, prefetch);
            handoff.publish(std::move(b));
        }
        handoff.finish();
    });
    std::vector<QVariant>& values = plans_[size_t(e.index)].values;
    values.resize(columns);
    std::vector<ForeignKey> fks;
    while (std::optional<RowBatch> b = handoff.next()) {
        for (size_t row = 0; row < b->keys.size(); ++row) {
            std::move(b->values.begin() + ptrdiff_t(row * columns), b->values.begin() + ptrdiff_t((row + 1) * columns), values.begin());
            const size_t end = row + 1 < b->fkStart.size() ? b->fkStart[row + 1] : b->fks.size();
            fks.assign(b->fks.begin() + ptrdiff_t(b->fkStart[row]), b->fks.begin() + ptrdiff_t(end));
            made(makeObject(e, b->keys[row], values), fks);
        }
        handoff.giveBack(std::move(*b));
    }
    reader.join();
}
