/*
 * Holds a store's objects in memory and writes their changes back, one transaction for each save.
 * Inserts, removals and link changes gather in pending_, deletedRows_, linkChanges_ and
 * unreadNaming_, which are emptied only after the COMMIT, so a failed save loses nothing. Changes
 * start an autosave through Clock, and a failure is kept in saveFailure_ and tried again after a
 * delay of its own. RowReader brings the rows in; tables may be left waiting after opening, so
 * code that needs a whole table has it read first or is told to wait.
 */
#include "platform/persistence/ModelContext.h"

#include "platform/Clock.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/ModelContextChangeWriter.h"
#include "platform/persistence/ModelContextRowReader.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QTimer>

#include <sqlite3.h>

#include <utility>

static constexpr auto kLogSource = "Halvora/ModelContext";

qint64 ModelContext::setReadAheadFromRowsForTesting(qint64 rows) { return RowReader::setReadAheadFromRows(rows); }
qint64 ModelContext::setReadAfterOpeningFromRowsForTesting(qint64 rows) { return RowReader::setReadAfterOpeningFromRows(rows); }
qint64 ModelContext::readAfterOpeningFromRows() { return RowReader::readAfterOpeningFromRows(); }

ModelContext::ModelContext(ModelContainer& container)
    : container_(container)
{
    // The per-entity lists below are all indexed by the entity's place in the schema, so they need
    // the same length.
    const size_t n = container.schema().entities().size();
    objects_.resize(n);
    byPk_.resize(n);
    byId_.resize(n);
    for (size_t i = 0; i < n; ++i)
        events_.push_back(std::make_unique<EntityEvents>());
    maxPk_.assign(n, 0);
    unreadRows_.assign(n, 0);
    deferredRows_.assign(n, 0);
    reader_ = std::make_unique<RowReader>(*this);
    writer_ = std::make_unique<ChangeWriter>(*this);
    // A context made before the application object gets no save at quit, nor does one whose
    // autosave is off.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (autosaveEnabled_ && hasChanges()) {
            QString error;
            if (!save(&error))
                AppLogger::shared().error(QStringLiteral("Save at quit failed: %1").arg(error), kLogSource);
        }
    });
}

// Nothing is saved here: changes still unsaved go with the context.
ModelContext::~ModelContext()
{
    reader_->stopReadingAside();
    if (autosaveTimer_)
        Clock::shared().cancel(autosaveTimer_);
    // Objects outlive the context when someone still holds them; they must not
    // call back into it.
    for (auto& list : objects_)
        for (auto& o : list)
            o->context_ = nullptr;
    for (auto& o : pending_)
        o->context_ = nullptr;
    // The statements belong to the container's connection, so the container has to outlive the
    // context.
    statements_.clear();
}

std::shared_ptr<PersistentModel> ModelContext::object(int entityIndex, qint64 primaryKey) const
{
    // Comes before the lookup, so that a row still waiting in the file is not taken for a missing
    // one.
    completeEntity(entityIndex);
    PersistentModel* const o = byPk_[size_t(entityIndex)].value(primaryKey);
    return o ? o->shared_from_this() : nullptr;
}

// When several objects carry the id, the one that holds the entry in byId_ is returned.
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
    // Objects without a valid id all fall under the null QUuid and share its single entry.
    const QUuid id = object->slot(size_t(a)).toUuid();
    if (!map.contains(id))
        map.insert(id, object);
}

void ModelContext::unindexId(PersistentModel* object, const QUuid& id)
{
    const size_t ei = size_t(object->entity_->index);
    auto& map = byId_[ei];
    const auto it = map.find(id);
    // A duplicate that does not hold the entry has nothing to give up. With A and B under one id
    // and A holding it, removing B ends here, while removing A passes the entry on to B below.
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

// Keeps one prepared statement for each SQL text. The same text gives the same statement, reset,
// so a caller must be done with its rows before that text is asked for again.
SqliteStatement& ModelContext::statement(const QString& sql)
{
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, container_.database().prepare(sql)).first;
    else if (!it->second.isValid())
        // Preparing may fail for a passing reason (no memory, the file busy):
        // the next use tries again.
        it->second = container_.database().prepare(sql);
    else
        it->second.reset();
    return it->second;
}

bool ModelContext::loadAll(QString* error) { return reader_->loadAll(error); }

void ModelContext::readToMany(PersistentModel* owner, int relationship) { reader_->readToMany(owner, relationship); }

void ModelContext::readRemainingRows(int entityIndex) { reader_->readRemainingRows(entityIndex); }

qsizetype ModelContext::count(int entityIndex) const
{
    // A waiting table is counted in the file without reading its rows in. If that query fails, the
    // count falls back to the objects in memory.
    if (deferredRows_[size_t(entityIndex)]) {
        const EntityDescription& e = *container_.schema().entities()[size_t(entityIndex)];
        if (const std::optional<qint64> n =
                container_.database().scalarInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(SqliteDatabase::quoteIdentifier(e.table()))))
            return qsizetype(*n);
    }
    return qsizetype(objects(entityIndex).size());
}

void ModelContext::readWaitingRows()
{
    for (size_t i = 0; i < deferredRows_.size(); ++i)
        if (deferredRows_[i])
            reader_->readDeferredRows(int(i));
    // Asked anew instead of simply cleared, as a table may still be waiting after its read.
    waitingRows_ = hasRowsToRead();
}

// From here on readWaitingRowsFor no longer reads such tables on the spot, and a hold set by
// stopReadingAside is lifted.
void ModelContext::readWaitingRowsAside()
{
    besideWindow_ = true;
    asideHeld_ = false;
    for (size_t i = 0; i < deferredRows_.size(); ++i)
        if (deferredRows_[i]) {
            // One table at a time; the next follows when it is read.
            reader_->readDeferredRowsAside(int(i));
            return;
        }
}

void ModelContext::stopReadingAside()
{
    // The hold keeps whenRowsRead and readWaitingRowsFor from starting the read again;
    // readWaitingRowsAside ends it.
    asideHeld_ = true;
    reader_->stopReadingAside();
}

const ModelContext::AsideReadStats& ModelContext::lastAsideRead() const { return reader_->lastAsideRead(); }

bool ModelContext::readsAside(int entityIndex) const { return reader_->readingAside(entityIndex); }

// Returns true if the callback has already run inside this call, and false if it will run later
// from the event loop. It is tied to the receiver: once that is destroyed, it does not run.
bool ModelContext::whenRowsRead(QObject* receiver, std::function<void()> then)
{
    if (!hasRowsToRead()) {
        then();
        return true;
    }
    // The slot has to cut its own connection, which is known only after connect has returned; the
    // shared holder lets it reach the connection then.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &ModelContext::waitingRowsRead, receiver, [this, receiver, then = std::move(then), connection]() mutable {
        if (hasRowsToRead())
            return;
        QObject::disconnect(*connection);
        // After the signal: the read's last step has ended.
        QTimer::singleShot(0, receiver, std::move(then));
    });
    // While reading is held it is not started here, and the callback waits until someone resumes
    // it.
    if (!asideHeld_)
        readWaitingRowsAside();
    return false;
}

bool ModelContext::waitsBesideWindow(int entityIndex) const
{
    if (!besideWindow_ || !waitingRows_)
        return false;
    if (deferredRows_[size_t(entityIndex)])
        return true;
    // A table that is read itself still waits if one of its foreign keys points to a waiting
    // table, since objects would show up without that link.
    const EntityDescription& e = *container_.schema().entities()[size_t(entityIndex)];
    return std::any_of(e.relationships.begin(), e.relationships.end(), [this](const RelationshipDescription& rel) {
        return rel.storage == RelationshipDescription::Storage::ForeignKey && deferredRows_[size_t(rel.targetEntity)];
    });
}

// Returns false when the rows are still to come and the caller must do without them, true once
// they have been read here.
bool ModelContext::readWaitingRowsFor(int entityIndex)
{
    // Beside the window the read goes on in its steps, whoever asks: none
    // finishes it here, which would hold the window for seconds.
    if (waitsBesideWindow(entityIndex)) {
        if (!asideHeld_ && !reader_->readingAside())
            readWaitingRowsAside();
        return false;
    }
    const EntityDescription& e = *container_.schema().entities()[size_t(entityIndex)];
    if (deferredRows_[size_t(entityIndex)])
        reader_->readDeferredRows(entityIndex);
    // An object read at opening may name a row of a table that waits: it is
    // seen with that link only once the table is read.
    for (const RelationshipDescription& rel : e.relationships)
        if (rel.storage == RelationshipDescription::Storage::ForeignKey && deferredRows_[size_t(rel.targetEntity)])
            reader_->readDeferredRows(rel.targetEntity);
    waitingRows_ = hasRowsToRead();
    return true;
}

std::optional<QVariant> ModelContext::loadLazyValue(const PersistentModel& object, int attribute)
{
    return reader_->loadLazyValue(object, attribute);
}

// Takes the object and whatever new objects it is linked to into the context, gives each its key
// and queues it for the next save. One that is deleted or belongs to another context is refused
// with a warning.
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
    // A new object joins the rows of its table in memory, so they come
    // first; beside the window they join it when they are read, and its key
    // is clear of theirs already (maxPk_ counts the file's).
    if (waitingRows_)
        readWaitingRowsFor(int(ei));
    // Set before the linked objects are inserted: two new objects that point at each other would
    // otherwise insert one another without end.
    object->context_ = this;
    // The key is given in memory, before the file has a row for it: with 41 as the highest so far,
    // the object gets 42.
    object->pk_ = ++maxPk_[ei];
    objects_[ei].push_back(object);
    byPk_[ei].insert(object->pk_, object.get());
    indexId(object.get());
    // Links the object already carries are noted as added one by one, so the save finds them like
    // links made later.
    for (size_t r = 0; r < e.relationships.size(); ++r)
        if (e.relationships[r].storage == RelationshipDescription::Storage::LinkTable && !object->toMany_[r].empty()) {
            object->relationshipDirty_[r] = true;
            for (PersistentModel* m : object->toMany_[r])
                noteLinkChange(object.get(), int(r), m, true);
        }
    enqueueForSave(object.get());

    // New objects linked to this one come along, as they would be unreachable otherwise.
    std::vector<PersistentModel*> linked;
    // Gathered into a list first, because the inserts below run listeners that may change the
    // links being walked.
    for (size_t r = 0; r < e.relationships.size(); ++r) {
        if (object->toOne_[r])
            linked.push_back(object->toOne_[r]);
        for (PersistentModel* m : object->toMany_[r])
            linked.push_back(m);
    }
    // An object that no shared_ptr owns is left out, as shared_from_this would throw on it.
    for (PersistentModel* m : linked)
        if (!m->context_ && !m->deleted_ && !m->weak_from_this().expired())
            insert(m->shared_from_this());
    // Sent after the linked objects are in, so a listener can follow the links; theirs come first.
    emit events_[ei]->inserted(object.get());
    emit changed();
    scheduleAutosave();
}

// The object leaves memory at once, while its row stays in the file until the next save.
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

// Unlinks the object from both directions, takes it out of the lists, and only then deletes what
// its cascade rules name. For a parent with three cascading children, the children no longer point
// to it when their turn comes.
void ModelContext::deleteRecursively(PersistentModel* object, std::vector<PersistentModel*>& visited)
{
    // Ends the recursion where cascade rules lead back to an object already handled.
    if (object->deleted_ || std::find(visited.begin(), visited.end(), object) != visited.end())
        return;
    visited.push_back(object);
    // Erasing from objects_ and pending_ may drop the last other references, and the object is
    // still used after that.
    const std::shared_ptr<PersistentModel> self = object->shared_from_this();
    const EntityDescription& e = *object->entity_;

    for (size_t r = 0; r < e.relationships.size(); ++r) {
        object->completeToMany(int(r));
        // Still unread, it holds only what is in memory: the rows read later
        // would keep the key of an object that is gone, in the file too.
        const RelationshipDescription& rel = e.relationships[r];
        if (rel.toMany && rel.storage != RelationshipDescription::Storage::LinkTable && rel.inverseIndex >= 0 && object->persisted_
            && object->toManyUnread_[r])
            unreadNaming_.push_back({rel.targetEntity, rel.inverseIndex, object->pk_});
    }
    std::vector<PersistentModel*> cascade;
    for (size_t r = 0; r < e.relationships.size(); ++r) {
        const RelationshipDescription& rel = e.relationships[r];
        // A copy, since unlinking changes the very list the targets come from.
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
    // An object inserted and removed between two saves drops out here and, not being persisted,
    // gets no entry in deletedRows_ either: the file never hears of it.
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

// The flag keeps an object in pending_ once, however often it changes. The shared pointer there
// keeps it alive until it is saved or removed.
void ModelContext::enqueueForSave(PersistentModel* object)
{
    if (object->queuedForSave_ || object->deleted_ || object->weak_from_this().expired())
        return;
    object->queuedForSave_ = true;
    pending_.push_back(object->shared_from_this());
    scheduleAutosave();
}

// Changes are kept in the order they happen, an addition and a later removal of the same link
// both. Weak pointers keep the log from holding objects alive.
void ModelContext::noteLinkChange(PersistentModel* owner, int relationship, PersistentModel* other, bool added)
{
    linkChanges_.push_back({owner->weak_from_this(), relationship, other->weak_from_this(), added});
}

void ModelContext::noteObjectChanged(PersistentModel* object)
{
    emit events_[size_t(object->entity_->index)]->objectChanged(object);
    emit changed();
    scheduleAutosave();
}

// Turning autosave off drops a save already scheduled; turning it on schedules one for changes
// made meanwhile.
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
    // Marks the oldest unsaved change: after changes at 10:00 and 10:05 it still says 10:00, until
    // settleSaved clears it.
    if (!unsavedSince_.isValid() && hasChanges())
        unsavedSince_ = Clock::shared().now();
    // While saves fail, more changes do not bring the next attempt closer.
    scheduleSave(saveFailure_ ? saveRetryDelayMs : autosaveDelayMs);
}

void ModelContext::scheduleSave(qint64 delayMs)
{
    // A running timer is left alone, so steady changes cannot push the save further and further
    // away. Timer id 0 means none is running.
    if (!autosaveEnabled_ || autosaveTimer_ || !hasChanges() || container_.writesStopped())
        return;
    autosaveTimer_ = Clock::shared().singleShot(delayMs, this, [this] {
        // The shot is spent, so its id is forgotten before save() could try to cancel it.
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
    // The low byte folds extended codes into their primary one: 778 (SQLITE_IOERR_WRITE) & 0xff is
    // 10, SQLITE_IOERR.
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
    // A retry that fails in the same way for the same changes sends no signal, so listeners are
    // not told the same thing at each attempt.
    const bool news = !saveFailure_ || saveFailure_->kind != failure.kind || saveFailure_->detail != failure.detail
        || saveFailure_->unsavedSince != failure.unsavedSince;
    saveFailure_ = std::move(failure);
    if (news)
        emit saveFailureChanged();
    // The changes stay in memory; the disk may have room again later.
    scheduleSave(saveRetryDelayMs);
}

// Returns true when everything is in the file, also if there was nothing to write. On false the
// changes are all still queued, and the error text, if asked for, says why.
bool ModelContext::save(QString* error)
{
    if (!hasChanges()) {
        // Changes may have been undone since a failed save, and then that failure has to be
        // cleared too.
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
    // Nor is a library that was not read whole: what memory lacks would be
    // taken for gone.
    if (const auto unread = container_.incompleteRead()) {
        if (error)
            *error = QStringLiteral("%1 could not be read whole from %2; nothing was saved").arg(unread->table, container_.path());
        if (std::exchange(saveFailure_, std::nullopt))
            emit saveFailureChanged();
        return false;
    }
    SqliteDatabase& db = container_.database();
    // Waits for the background's turn to end; a running text index batch stops after its current
    // row and commits.
    const ModelContainer::WriteTurns::Turn turn(ModelContainer::WriteTurns::foreground);
    auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        // Read before the ROLLBACK, which can replace the code. noteFailure comes before the
        // question whether the container is damaged, as this very failure may be what marks it.
        const int code = db.lastErrorCode();
        container_.noteFailure(code, why);
        db.exec(QStringLiteral("ROLLBACK"));
        if (!container_.isDamaged())
            noteSaveFailed(code, why);
        else if (std::exchange(saveFailure_, std::nullopt))
            emit saveFailureChanged();
        return false;
    };
    // IMMEDIATE takes the write lock at once, so a file locked by others fails here and not
    // halfway through the writing.
    if (!db.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(db.lastError());
    QString why;
    if (!writer_->write(&why))
        return failed(why);
    if (!db.exec(QStringLiteral("COMMIT")))
        return failed(db.lastError());
    // Only a COMMIT that succeeded gets here. From now on persisted_ makes a later removal leave
    // its key in deletedRows_.
    for (const auto& o : pending_) {
        o->persisted_ = true;
        o->queuedForSave_ = false;
        o->attributeDirty_.reset();
        o->relationshipDirty_.reset();
    }
    pending_.clear();
    deletedRows_.clear();
    unreadNaming_.clear();
    linkChanges_.clear();
    settleSaved();
    // Sent once the queues are empty and the failure is settled, so listeners find the context in
    // its saved state.
    emit didSave();
    return true;
}

void ModelContext::settleSaved()
{
    // The next change starts a new unsaved period with its own time.
    unsavedSince_ = QDateTime();
    // Without an earlier failure there is nothing to announce, so ordinary saves pass silently.
    if (!std::exchange(saveFailure_, std::nullopt))
        return;
    AppLogger::shared().info(QStringLiteral("Nothing unsaved any more after a failed save"), kLogSource);
    emit saveFailureChanged();
}
