#include "platform/persistence/ModelContext.h"

#include "platform/Clock.h"
#include "platform/persistence/ColumnValues.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/PagePrefetch.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QSet>

#include <sqlite3.h>

#include <utility>

static constexpr auto kLogSource = "Halvora/ModelContext";
// From this many rows on, reading ahead on other threads pays for starting
// them (at 5 000 meetings it still costs more than it saves).
static qint64 g_readAheadRows = 20000;

qint64 ModelContext::setReadAheadFromRowsForTesting(qint64 rows) { return std::exchange(g_readAheadRows, rows); }

ModelContext::ModelContext(ModelContainer& container)
    : container_(container)
{
    const size_t n = container.schema().entities().size();
    objects_.resize(n);
    byPk_.resize(n);
    byId_.resize(n);
    for (size_t i = 0; i < n; ++i)
        events_.push_back(std::make_unique<EntityEvents>());
    maxPk_.assign(n, 0);
    unreadRows_.assign(n, 0);
    plans_.resize(n);
    for (const EntityDescription* e : container.schema().entities()) {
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
                && container.schema().entities()[size_t(rel.targetEntity)]->loadedOnDemand) {
                plan.unreadLists[r] = true;
            }
        }
        plan.select = QStringLiteral("SELECT %1 FROM %2 ORDER BY Z_PK").arg(cols.join(QStringLiteral(", ")), SqliteDatabase::quoteIdentifier(e->table()));
        // Rows with large values hold one head per page; the covering index
        // holds the same columns densely.
        plan.scan = ModelContainer::hasNarrowIndex(container.database(), *e) ? QStringLiteral("SELECT %1 FROM %2 INDEXED BY %3 ORDER BY Z_PK")
                                              .arg(cols.join(QStringLiteral(", ")), SqliteDatabase::quoteIdentifier(e->table()),
                                                  SqliteDatabase::quoteIdentifier(e->narrowIndex()))
                                        : plan.select;
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (autosaveEnabled_ && hasChanges()) {
            QString error;
            if (!save(&error))
                AppLogger::shared().error(QStringLiteral("Save at quit failed: %1").arg(error), kLogSource);
        }
    });
}

ModelContext::~ModelContext()
{
    if (autosaveTimer_)
        Clock::shared().cancel(autosaveTimer_);
    // Objects outlive the context when someone still holds them; they must not
    // call back into it.
    for (auto& list : objects_)
        for (auto& o : list)
            o->context_ = nullptr;
    for (auto& o : pending_)
        o->context_ = nullptr;
    statements_.clear();
}

std::shared_ptr<PersistentModel> ModelContext::object(int entityIndex, qint64 primaryKey) const
{
    completeEntity(entityIndex);
    PersistentModel* const o = byPk_[size_t(entityIndex)].value(primaryKey);
    return o ? o->shared_from_this() : nullptr;
}

std::shared_ptr<PersistentModel> ModelContext::find(int entityIndex, const QUuid& id) const
{
    completeEntity(entityIndex);
    PersistentModel* const o = byId_[size_t(entityIndex)].value(id);
    return o ? o->shared_from_this() : nullptr;
}

void ModelContext::indexId(PersistentModel* object)
{
    const int a = object->entity_->idAttribute;
    if (a < 0)
        return;
    // The first object with an id keeps the entry.
    auto& map = byId_[size_t(object->entity_->index)];
    const QUuid id = object->slot(size_t(a)).toUuid();
    if (!map.contains(id))
        map.insert(id, object);
}

void ModelContext::unindexId(PersistentModel* object, const QUuid& id)
{
    const size_t ei = size_t(object->entity_->index);
    auto& map = byId_[ei];
    const auto it = map.find(id);
    if (it == map.end() || it.value() != object)
        return;
    map.erase(it);
    // Another object may carry the same id (a copy made by hand, an old import).
    const int a = object->entity_->idAttribute;
    for (const auto& o : objects_[ei])
        if (o.get() != object && !o->deleted_ && o->slot(size_t(a)).toUuid() == id) {
            map.insert(id, o.get());
            return;
        }
}

SqliteStatement& ModelContext::statement(const QString& sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, container_.database().prepare(sql)).first;
    else
        it->second.reset();
    return it->second;
}

void ModelContext::readRow(const EntityDescription& e, const SqliteStatement& st, QVariant* values, std::vector<ForeignKey>& fks)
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

std::shared_ptr<PersistentModel> ModelContext::makeObject(const EntityDescription& e, qint64 pk, std::vector<QVariant>& values)
{
    const RowPlan& plan = plans_[size_t(e.index)];
    std::shared_ptr<PersistentModel> o = e.materialize();
    o->context_ = this;
    o->pk_ = pk;
    o->persisted_ = true;
    for (size_t i = 0; i < e.attributes.size(); ++i)
        if (e.attributes[i].lazy)
            o->loaded_[i] = false;
    o->adoptSlots(plan.attributes, values);
    for (size_t r = 0; r < e.relationships.size(); ++r)
        if (e.relationships[r].toMany)
            o->toManySet_[r] = true;
    o->toManyUnread_ = plan.unreadLists;
    return o;
}

std::shared_ptr<PersistentModel> ModelContext::materializeRow(const EntityDescription& e, const SqliteStatement& st, std::vector<ForeignKey>& fks)
{
    RowPlan& plan = plans_[size_t(e.index)];
    plan.values.resize(plan.attributes.size());
    readRow(e, st, plan.values.data(), fks);
    return makeObject(e, st.columnInt(0), plan.values);
}

void ModelContext::registerLoaded(std::shared_ptr<PersistentModel> object)
{
    const size_t ei = size_t(object->entity_->index);
    byPk_[ei].insert(object->pk_, object.get());
    indexId(object.get());
    objects_[ei].push_back(std::move(object));
}

void ModelContext::resolveForeignKey(PersistentModel* object, int relationship, qint64 pk)
{
    const RelationshipDescription& rel = object->entity_->relationships[size_t(relationship)];
    PersistentModel* const target = byPk_[size_t(rel.targetEntity)].value(pk);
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

bool ModelContext::loadAll(QString* error)
{
    const auto& entities = container_.schema().entities();
    struct PendingFk {
        PersistentModel* object;
        int relationship;
        qint64 pk;
    };
    std::vector<PendingFk> later;
    std::vector<ForeignKey> fks;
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
        if (e->loadedOnDemand) {
            // Keys of new objects must stay clear of every row, read or not.
            maxPk_[size_t(e->index)] = std::max(maxPk, highestRow());
            unreadRows_[size_t(e->index)] = true;
            continue;
        }
        SqliteStatement st = container_.database().prepare(plan.scan);
        if (!st.isValid()) {
            if (error)
                *error = QStringLiteral("Reading %1 failed: %2").arg(e->table(), container_.database().lastError());
            return false;
        }
        auto& list = objects_[size_t(e->index)];
        // The highest key handed out so far bounds the row count well enough
        // to size the lists and the index once.
        const size_t expected = size_t(std::clamp<qint64>(maxPk, 0, 1 << 22));
        list.reserve(expected);
        byPk_[size_t(e->index)].reserve(expected);
        if (e->idAttribute >= 0)
            byId_[size_t(e->index)].reserve(expected);
        // Without its covering index a table of wide rows is read one page
        // per row (the first start after an update): other threads read
        // those pages ahead of the scan, and the scan runs on a thread of its
        // own while this one makes the objects.
        std::optional<PagePrefetch> prefetch;
        if (e->hasNarrowIndex() && plan.scan == plan.select) {
            const qint64 highest = highestRow();
            if (highest >= g_readAheadRows)
                prefetch.emplace(container_.database().handle(), container_.path(), e->table(), highest);
        }
        auto made = [&](std::shared_ptr<PersistentModel> o, const std::vector<ForeignKey>& keys) {
            for (const ForeignKey& f : keys) {
                // A target read before is linked at once; only links to rows
                // still to come wait, so the waiting list stays short.
                if (e->relationships[size_t(f.relationship)].targetEntity < e->index)
                    resolveForeignKey(o.get(), f.relationship, f.pk);
                else
                    later.push_back({o.get(), f.relationship, f.pk});
            }
            maxPk = std::max(maxPk, o->pk_);
            registerLoaded(std::move(o));
        };
        if (prefetch) {
            loadRowsAside(*e, st, *prefetch, made);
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
        maxPk_[size_t(e->index)] = maxPk;
    }

    for (const PendingFk& f : later)
        resolveForeignKey(f.object, f.relationship, f.pk);

    for (const LinkTableDescription& l : container_.schema().linkTables()) {
        SqliteStatement st = container_.database().prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                                                .arg(SqliteDatabase::quoteIdentifier(l.columns[0]),
                                                                    SqliteDatabase::quoteIdentifier(l.columns[1]),
                                                                    SqliteDatabase::quoteIdentifier(l.table)));
        if (!st.isValid()) {
            if (error)
                *error = QStringLiteral("Reading %1 failed: %2").arg(l.table, container_.database().lastError());
            return false;
        }
        const auto& map0 = byPk_[size_t(l.entity[0])];
        const auto& map1 = byPk_[size_t(l.entity[1])];
        while (st.step()) {
            PersistentModel* const a = map0.value(st.columnInt(0));
            PersistentModel* const b = map1.value(st.columnInt(1));
            if (!a || !b)
                continue;
            a->rawAdd(l.relationship[0], b);
            if (l.relationship[1] >= 0)
                b->rawAdd(l.relationship[1], a);
        }
        if (st.failed()) {
            if (error)
                *error = QStringLiteral("Reading %1 failed: %2").arg(l.table, st.errorMessage());
            return false;
        }
    }
    return true;
}

bool ModelContext::isDeletePending(int entityIndex, qint64 pk) const
{
    return std::find(deletedRows_.begin(), deletedRows_.end(), std::make_pair(entityIndex, pk)) != deletedRows_.end();
}

PersistentModel* ModelContext::objectForRow(const EntityDescription& e, const SqliteStatement& st)
{
    const qint64 pk = st.columnInt(0);
    if (PersistentModel* known = byPk_[size_t(e.index)].value(pk))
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

void ModelContext::mergeReadList(std::vector<PersistentModel*>& list, const std::vector<PersistentModel*>& read)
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

void ModelContext::readToMany(PersistentModel* owner, int relationship)
{
    const RelationshipDescription& rel = owner->entity_->relationships[size_t(relationship)];
    const EntityDescription& target = *container_.schema().entities()[size_t(rel.targetEntity)];
    const RelationshipDescription& back = target.relationships[size_t(rel.inverseIndex)];
    std::vector<PersistentModel*> read;
    if (owner->persisted_) {
        SqliteStatement& st = statement(QStringLiteral("%1 WHERE %2 = ?1 ORDER BY Z_PK")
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
                container_.noteFailure(container_.database().lastErrorCode(), st.errorMessage());
            }
            st.reset();
        } else {
            AppLogger::shared().error(QStringLiteral("Reading %1 of %2 failed: %3").arg(rel.name, owner->entity_->name, container_.database().lastError()), kLogSource);
            container_.noteFailure(container_.database().lastErrorCode(), container_.database().lastError());
        }
    }
    owner->toManyUnread_[size_t(relationship)] = false;
    mergeReadList(owner->toMany_[size_t(relationship)], read);
}

void ModelContext::readRemainingRows(int entityIndex)
{
    unreadRows_[size_t(entityIndex)] = false;
    const EntityDescription& e = *container_.schema().entities()[size_t(entityIndex)];
    SqliteStatement st = container_.database().prepare(plans_[size_t(entityIndex)].select);
    if (!st.isValid()) {
        AppLogger::shared().error(QStringLiteral("Reading %1 failed: %2").arg(e.table(), container_.database().lastError()), kLogSource);
        container_.noteFailure(container_.database().lastErrorCode(), container_.database().lastError());
        return;
    }
    while (st.step())
        objectForRow(e, st);
    if (st.failed()) {
        AppLogger::shared().error(QStringLiteral("Reading %1 failed: %2").arg(e.table(), st.errorMessage()), kLogSource);
        container_.noteFailure(container_.database().lastErrorCode(), st.errorMessage());
    }
    auto& list = objects_[size_t(entityIndex)];
    // Store order, then the objects inserted since in the order they came.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->pk_ < b->pk_; });

    // Every row is in memory now: the lists that waited for them are complete.
    for (size_t r = 0; r < e.relationships.size(); ++r) {
        const RelationshipDescription& rel = e.relationships[r];
        if (rel.inverseIndex < 0)
            continue;
        const auto& owners = objects_[size_t(rel.targetEntity)];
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

std::optional<QVariant> ModelContext::loadLazyValue(const PersistentModel& object, int attribute)
{
    const AttributeDescription& a = object.entity_->attributes[size_t(attribute)];
    if (!object.persisted_)
        return a.defaultValue;
    SqliteStatement& st = statement(QStringLiteral("SELECT %1 FROM %2 WHERE Z_PK = ?1")
                                        .arg(SqliteDatabase::quoteIdentifier(a.column()), SqliteDatabase::quoteIdentifier(object.entity_->table())));
    if (!st.isValid())
        return a.defaultValue;
    st.bindInt(1, object.pk_);
    std::optional<QVariant> v = st.step() ? ColumnValues::read(st, 0, a) : a.defaultValue;
    if (st.failed()) {
        // A value the file cannot give is not an empty one: it is not kept,
        // and the damage is reported.
        const QString why = st.errorMessage();
        AppLogger::shared().error(QStringLiteral("Reading %1 of %2 failed: %3").arg(a.name, object.entity_->name, why), kLogSource);
        container_.noteFailure(container_.database().lastErrorCode(), why);
        v.reset();
    }
    st.reset();
    return v;
}

void ModelContext::insert(const std::shared_ptr<PersistentModel>& object)
{
    if (!object || object->context_ == this)
        return;
    if (object->context_) {
        AppLogger::shared().warning(QStringLiteral("Ignored insert of %1 that belongs to another context").arg(object->entity_->name), kLogSource);
        return;
    }
    if (object->deleted_) {
        AppLogger::shared().warning(QStringLiteral("Ignored insert of a deleted %1").arg(object->entity_->name), kLogSource);
        return;
    }
    const EntityDescription& e = *object->entity_;
    const size_t ei = size_t(e.index);
    object->context_ = this;
    object->pk_ = ++maxPk_[ei];
    objects_[ei].push_back(object);
    byPk_[ei].insert(object->pk_, object.get());
    indexId(object.get());
    for (size_t r = 0; r < e.relationships.size(); ++r)
        if (e.relationships[r].storage == RelationshipDescription::Storage::LinkTable && !object->toMany_[r].empty())
            object->relationshipDirty_[r] = true;
    enqueueForSave(object.get());

    // New objects linked to this one come along, as they would be unreachable otherwise.
    std::vector<PersistentModel*> linked;
    for (size_t r = 0; r < e.relationships.size(); ++r) {
        if (object->toOne_[r])
            linked.push_back(object->toOne_[r]);
        for (PersistentModel* m : object->toMany_[r])
            linked.push_back(m);
    }
    for (PersistentModel* m : linked)
        if (!m->context_ && !m->deleted_ && !m->weak_from_this().expired())
            insert(m->shared_from_this());
    emit events_[ei]->inserted(object.get());
    emit changed();
    scheduleAutosave();
}

void ModelContext::remove(PersistentModel* object)
{
    if (!object || object->deleted_)
        return;
    if (object->context_ != this) {
        AppLogger::shared().warning(QStringLiteral("Ignored delete of %1 that is not in this context").arg(object->entity_->name), kLogSource);
        return;
    }
    std::vector<PersistentModel*> visited;
    deleteRecursively(object, visited);
    emit changed();
    scheduleAutosave();
}

void ModelContext::deleteRecursively(PersistentModel* object, std::vector<PersistentModel*>& visited)
{
    if (object->deleted_ || std::find(visited.begin(), visited.end(), object) != visited.end())
        return;
    visited.push_back(object);
    const std::shared_ptr<PersistentModel> self = object->shared_from_this();
    const EntityDescription& e = *object->entity_;

    for (size_t r = 0; r < e.relationships.size(); ++r)
        object->completeToMany(int(r));
    std::vector<PersistentModel*> cascade;
    for (size_t r = 0; r < e.relationships.size(); ++r) {
        const RelationshipDescription& rel = e.relationships[r];
        std::vector<PersistentModel*> targets = rel.toMany ? object->toMany_[r] : std::vector<PersistentModel*>{};
        if (!rel.toMany && object->toOne_[r])
            targets.push_back(object->toOne_[r]);
        for (PersistentModel* t : targets) {
            PersistentModel::unlink(object, int(r), t);
            if (rel.deleteRule == DeleteRule::Cascade)
                cascade.push_back(t);
        }
    }
    // One-way links from other objects would dangle otherwise.
    const auto incoming = object->incoming_;
    for (const auto& [source, r] : incoming) {
        if (source->toOne_[size_t(r)] == object) {
            source->toOne_[size_t(r)] = nullptr;
            source->markRelationshipDirty(r);
            source->noteChanged();
        }
    }
    object->incoming_.clear();

    // Whoever still holds the object keeps its whole content, large values
    // included, without reaching back into the store.
    for (size_t a = 0; a < e.attributes.size(); ++a)
        if (!object->loaded_[a])
            object->value(int(a));
    object->deleted_ = true;
    const size_t ei = size_t(e.index);
    auto& list = objects_[ei];
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    byPk_[ei].remove(object->pk_);
    if (e.idAttribute >= 0)
        unindexId(object, object->slot(size_t(e.idAttribute)).toUuid());
    if (object->queuedForSave_) {
        pending_.erase(std::remove(pending_.begin(), pending_.end(), self), pending_.end());
        object->queuedForSave_ = false;
    }
    if (object->persisted_)
        deletedRows_.emplace_back(e.index, object->pk_);
    object->context_ = nullptr;
    emit events_[ei]->removed(object);
    emit object->changed();

    for (PersistentModel* c : cascade)
        deleteRecursively(c, visited);
}

void ModelContext::enqueueForSave(PersistentModel* object)
{
    if (object->queuedForSave_ || object->deleted_ || object->weak_from_this().expired())
        return;
    object->queuedForSave_ = true;
    pending_.push_back(object->shared_from_this());
    scheduleAutosave();
}

void ModelContext::noteObjectChanged(PersistentModel* object)
{
    emit events_[size_t(object->entity_->index)]->objectChanged(object);
    emit changed();
    scheduleAutosave();
}

void ModelContext::setAutosaveEnabled(bool enabled)
{
    autosaveEnabled_ = enabled;
    if (!enabled && autosaveTimer_) {
        Clock::shared().cancel(autosaveTimer_);
        autosaveTimer_ = 0;
    }
    if (enabled)
        scheduleAutosave();
}

void ModelContext::scheduleAutosave()
{
    if (!unsavedSince_.isValid() && hasChanges())
        unsavedSince_ = Clock::shared().now();
    // While saves fail, more changes do not bring the next attempt closer.
    scheduleSave(saveFailure_ ? saveRetryDelayMs : autosaveDelayMs);
}

void ModelContext::scheduleSave(qint64 delayMs)
{
    if (!autosaveEnabled_ || autosaveTimer_ || !hasChanges() || container_.isDamaged())
        return;
    autosaveTimer_ = Clock::shared().singleShot(delayMs, this, [this] {
        autosaveTimer_ = 0;
        // Run without changes too: changes undone while saves failed leave
        // nothing unsaved, and the failure is over.
        const std::optional<SaveFailure> before = saveFailure_;
        QString error;
        // The same failure again is no news for the log; the notice stands.
        if (!save(&error) && (!before || before->detail != error))
            AppLogger::shared().error(QStringLiteral("Autosave failed: %1").arg(error), kLogSource);
    });
}

ModelContext::SaveFailure::Kind ModelContext::failureKind(int sqliteCode)
{
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return SaveFailure::Kind::diskFull;
    case SQLITE_IOERR:
        return SaveFailure::Kind::ioError;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        return SaveFailure::Kind::readOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return SaveFailure::Kind::locked;
    default:
        return SaveFailure::Kind::other;
    }
}

void ModelContext::noteSaveFailed(int sqliteCode, const QString& why)
{
    SaveFailure failure {failureKind(sqliteCode), why, unsavedSince_.isValid() ? unsavedSince_ : Clock::shared().now()};
    const bool news = !saveFailure_ || saveFailure_->kind != failure.kind || saveFailure_->detail != failure.detail
        || saveFailure_->unsavedSince != failure.unsavedSince;
    saveFailure_ = std::move(failure);
    if (news)
        emit saveFailureChanged();
    // The changes stay in memory; the disk may have room again later.
    scheduleSave(saveRetryDelayMs);
}

bool ModelContext::save(QString* error)
{
    if (!hasChanges()) {
        settleSaved();
        return true;
    }
    if (autosaveTimer_) {
        Clock::shared().cancel(autosaveTimer_);
        autosaveTimer_ = 0;
    }
    // A damaged file is written no more: what is changed stays in memory.
    if (const auto damage = container_.damage()) {
        if (error)
            *error = QStringLiteral("The store file %1 is damaged (%2); nothing was saved").arg(container_.path(), *damage);
        // The damage notice says it all from now on, and nothing is tried again.
        if (std::exchange(saveFailure_, std::nullopt))
            emit saveFailureChanged();
        return false;
    }
    SqliteDatabase& db = container_.database();
    const ModelContainer::WriteTurns::Turn turn(ModelContainer::WriteTurns::foreground);
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        const int code = db.lastErrorCode();
        container_.noteFailure(code, why);
        db.exec(QStringLiteral("ROLLBACK"));
        if (!container_.isDamaged())
            noteSaveFailed(code, why);
        else if (std::exchange(saveFailure_, std::nullopt))
            emit saveFailureChanged();
        return false;
    };
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(db.lastError());
    QString why;
    if (!writeChanges(&why))
        return failed(why);
    if (!db.exec(QStringLiteral("COMMIT")))
        return failed(db.lastError());
    for (const auto& o : pending_) {
        o->persisted_ = true;
        o->queuedForSave_ = false;
        o->attributeDirty_.reset();
        o->relationshipDirty_.reset();
    }
    pending_.clear();
    deletedRows_.clear();
    settleSaved();
    emit didSave();
    return true;
}

void ModelContext::settleSaved()
{
    unsavedSince_ = QDateTime();
    if (!std::exchange(saveFailure_, std::nullopt))
        return;
    AppLogger::shared().info(QStringLiteral("Nothing unsaved any more after a failed save"), kLogSource);
    emit saveFailureChanged();
}

bool ModelContext::writeChanges(QString* error)
{
    const Schema& schema = container_.schema();
    auto failWith = [&](const SqliteStatement& st, const QString& what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, st.isValid() ? st.errorMessage() : container_.database().lastError());
        return false;
    };

    for (const auto& [entityIndex, pk] : deletedRows_) {
        const EntityDescription& e = *schema.entities()[size_t(entityIndex)];
        SqliteStatement& del = statement(QStringLiteral("DELETE FROM %1 WHERE Z_PK = ?1").arg(SqliteDatabase::quoteIdentifier(e.table())));
        if (!del.isValid())
            return failWith(del, QStringLiteral("Deleting from %1 failed").arg(e.table()));
        del.bindInt(1, pk);
        if (!del.execute())
            return failWith(del, QStringLiteral("Deleting from %1 failed").arg(e.table()));
        for (const LinkTableDescription& l : schema.linkTables()) {
            for (int side = 0; side < 2; ++side) {
                if (l.entity[side] != entityIndex)
                    continue;
                SqliteStatement& dl = statement(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                                                    .arg(SqliteDatabase::quoteIdentifier(l.table), SqliteDatabase::quoteIdentifier(l.columns[side])));
                if (!dl.isValid())
                    return failWith(dl, QStringLiteral("Deleting from %1 failed").arg(l.table));
                dl.bindInt(1, pk);
                if (!dl.execute())
                    return failWith(dl, QStringLiteral("Deleting from %1 failed").arg(l.table));
            }
        }
    }

    std::vector<bool> inserted(schema.entities().size(), false);
    for (const auto& o : pending_) {
        const EntityDescription& e = *o->entity_;
        QStringList cols;
        std::vector<int> attrs;
        std::vector<int> rels;
        for (size_t i = 0; i < e.attributes.size(); ++i) {
            if (o->persisted_ && !o->attributeDirty_[i])
                continue;
            attrs.push_back(int(i));
            cols << SqliteDatabase::quoteIdentifier(e.attributes[i].column());
        }
        for (size_t r = 0; r < e.relationships.size(); ++r) {
            if (e.relationships[r].storage != RelationshipDescription::Storage::ForeignKey)
                continue;
            if (o->persisted_ && !o->relationshipDirty_[r])
                continue;
            rels.push_back(int(r));
            cols << SqliteDatabase::quoteIdentifier(e.relationships[r].column());
        }
        const QString table = SqliteDatabase::quoteIdentifier(e.table());
        if (!o->persisted_) {
            QStringList marks;
            for (int i = 0; i < cols.size() + 3; ++i)
                marks << QStringLiteral("?%1").arg(i + 1);
            SqliteStatement& ins = statement(QStringLiteral("INSERT INTO %1 (Z_PK, Z_ENT, Z_OPT, %2) VALUES (%3)")
                                                 .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            if (!ins.isValid())
                return failWith(ins, QStringLiteral("Inserting into %1 failed").arg(e.table()));
            ins.bindInt(1, o->pk_);
            ins.bindInt(2, e.entityNumber());
            ins.bindInt(3, 1);
            int b = 4;
            for (int a : attrs)
                ColumnValues::bind(ins, b++, e.attributes[size_t(a)].type, o->value(a));
            for (int r : rels) {
                PersistentModel* t = o->toOne_[size_t(r)];
                if (t)
                    ins.bindInt(b++, t->pk_);
                else
                    ins.bindNull(b++);
            }
            if (!ins.execute())
                return failWith(ins, QStringLiteral("Inserting into %1 failed").arg(e.table()));
            inserted[size_t(e.index)] = true;
        } else if (!cols.isEmpty()) {
            QStringList sets;
            for (int i = 0; i < cols.size(); ++i)
                sets << QStringLiteral("%1 = ?%2").arg(cols[i]).arg(i + 2);
            SqliteStatement& up = statement(QStringLiteral("UPDATE %1 SET Z_OPT = COALESCE(Z_OPT, 0) + 1, %2 WHERE Z_PK = ?1")
                                                .arg(table, sets.join(QStringLiteral(", "))));
            if (!up.isValid())
                return failWith(up, QStringLiteral("Updating %1 failed").arg(e.table()));
            up.bindInt(1, o->pk_);
            int b = 2;
            for (int a : attrs)
                ColumnValues::bind(up, b++, e.attributes[size_t(a)].type, o->value(a));
            for (int r : rels) {
                PersistentModel* t = o->toOne_[size_t(r)];
                if (t)
                    up.bindInt(b++, t->pk_);
                else
                    up.bindNull(b++);
            }
            if (!up.execute())
                return failWith(up, QStringLiteral("Updating %1 failed").arg(e.table()));
        }
    }

    for (const auto& o : pending_) {
        const EntityDescription& e = *o->entity_;
        for (size_t r = 0; r < e.relationships.size(); ++r) {
            const RelationshipDescription& rel = e.relationships[r];
            if (rel.storage != RelationshipDescription::Storage::LinkTable || !o->relationshipDirty_[r])
                continue;
            const LinkTableDescription& l = schema.linkTables()[size_t(rel.linkTable)];
            const int side = rel.linkSide;
            const QString t = SqliteDatabase::quoteIdentifier(l.table);
            SqliteStatement& dl = statement(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(t, SqliteDatabase::quoteIdentifier(l.columns[side])));
            if (!dl.isValid())
                return failWith(dl, QStringLiteral("Writing %1 failed").arg(l.table));
            dl.bindInt(1, o->pk_);
            if (!dl.execute())
                return failWith(dl, QStringLiteral("Writing %1 failed").arg(l.table));
            SqliteStatement& il = statement(QStringLiteral("INSERT OR IGNORE INTO %1 (%2, %3) VALUES (?1, ?2)")
                                                .arg(t, SqliteDatabase::quoteIdentifier(l.columns[0]), SqliteDatabase::quoteIdentifier(l.columns[1])));
            if (!il.isValid())
                return failWith(il, QStringLiteral("Writing %1 failed").arg(l.table));
            for (PersistentModel* other : o->toMany_[r]) {
                il.reset();
                il.bindInt(side == 0 ? 1 : 2, o->pk_);
                il.bindInt(side == 0 ? 2 : 1, other->pk_);
                if (!il.execute())
                    return failWith(il, QStringLiteral("Writing %1 failed").arg(l.table));
            }
        }
    }

    for (size_t i = 0; i < inserted.size(); ++i) {
        if (!inserted[i])
            continue;
        SqliteStatement& pk = statement(QStringLiteral("UPDATE Z_PRIMARYKEY SET Z_MAX = ?1 WHERE Z_ENT = ?2"));
        pk.bindInt(1, maxPk_[i]);
        pk.bindInt(2, qint64(i) + 1);
        if (!pk.execute())
            return failWith(pk, QStringLiteral("Updating Z_PRIMARYKEY failed"));
    }
    return true;
}
