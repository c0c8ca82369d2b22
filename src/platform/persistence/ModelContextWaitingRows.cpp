// The rows a context reads after its store opened: the link tables, at
// opening or with the table they wait for, and the large tables of entities
// read after opening, which the first window does not show.
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/BatchHandoff.h"
#include "platform/persistence/ModelContextRowReader.h"
#include "platform/persistence/StopSignal.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

static constexpr auto kLogSource = "Halvora/ModelContext";
// From this many rows on, the table of an entity read after opening waits
// until its objects are first needed (at 5 000 meetings the whole start is
// still well within its time).
static qint64 g_readAfterOpeningRows = 10000;
// A step of the reading beside the window keeps this thread no longer than
// about this, so the window answers between two.
static constexpr qint64 kAsideStepMs = ModelContext::readAsideStepMs;
// How many objects a step makes or links between two looks at the clock.
static constexpr int kObjectsBetweenLooks = ModelContext::readAsideLookEvery;

qint64 ModelContext::RowReader::setReadAfterOpeningFromRows(qint64 rows) { return std::exchange(g_readAfterOpeningRows, rows); }
qint64 ModelContext::RowReader::readAfterOpeningFromRows() { return g_readAfterOpeningRows; }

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

bool ModelContext::RowReader::hasUniquePairs(const SqliteDatabase& db, const QString& linkTable)
{
    // A link table has its two columns alone, so any whole unique index on
    // it (its primary key) keeps each pair to one row.
    SqliteStatement st = db.prepare(QStringLiteral("PRAGMA index_list(%1)").arg(SqliteDatabase::quoteIdentifier(linkTable)));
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
    const bool pairsUnique = hasUniquePairs(container_.database(), l.table);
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

// The reading of a waiting table beside the window. A thread of its own reads
// the rows and the link tables they are in, on a connection of its own in one
// read transaction; this thread makes their objects from its batches and
// links them into the context in steps of a few milliseconds. Until the last
// step the table still waits: nothing of it is seen, and a road to it
// finishes the read at once.
struct ModelContext::RowReader::Aside {
    int entity = 0;
    StopSignal stop;
    BatchHandoff<RowBatch> rows;
    std::thread reader;
    // Poked by the reader after a batch; cleared by the step it asks for.
    std::atomic_bool poked {false};
    bool stepQueued = false;
    // Written by the reader before it finishes the handoff, read after.
    struct Pairs {
        const LinkTableDescription* table;
        bool unique = false;
        std::vector<std::pair<qint64, qint64>> pairs;
    };
    std::vector<Pairs> links;
    int errorCode = 0;
    QString error;
    QString errorTable;
    // This thread's side: the objects made, each with its foreign keys.
    std::vector<std::shared_ptr<PersistentModel>> made;
    std::vector<ForeignKey> fks;
    std::vector<size_t> fkStart;
    enum class Phase { reading, registering, linkingKeys, linkingWaiting, linkingTables, closingLists, done } phase = Phase::reading;
    // The batch being made into objects, and its next row.
    std::optional<RowBatch> batch;
    size_t row = 0;
    size_t next = 0;
    size_t table = 0;
    std::optional<KeyLookup> lookup[2];
    int attempt = 1;
    // Keys of rows a save wrote before the reader's snapshot: their objects
    // were in memory already, and the rows read are dropped.
    QSet<qint64> known;
    // How many objects of memory came before the rows read (made meanwhile),
    // and the highest key read: objects of memory have higher ones.
    size_t before = 0;
    qint64 highestRead = 0;
    // For the log: how long the read took and how long its longest step held this thread.
    QElapsedTimer since;
    AsideReadStats stats;
    // Items the current step handled.
    qint64 handled = 0;
};

void ModelContext::RowReader::AsideEnd::operator()(Aside* aside) const { delete aside; }

ModelContext::RowReader::~RowReader() { stopReadingAside(); }

void ModelContext::RowReader::startAside(int entityIndex)
{
    const EntityDescription& e = *container_.schema().entities()[size_t(entityIndex)];
    const int attempt = aside_ ? aside_->attempt + 1 : 1;
    stopReadingAside();
    aside_.reset(new Aside);
    Aside& a = *aside_;
    a.entity = entityIndex;
    a.attempt = attempt;
    a.since.start();
    for (const LinkTableDescription& l : container_.schema().linkTables()) {
        if (l.entity[0] != entityIndex && l.entity[1] != entityIndex)
            continue;
        const int other = l.entity[0] == entityIndex ? l.entity[1] : l.entity[0];
        if (other == entityIndex || !context_.deferredRows_[size_t(other)])
            a.links.push_back({&l, false, {}});
    }
    const size_t expected = size_t(std::clamp<qint64>(context_.maxPk_[size_t(entityIndex)], 0, 1 << 22));
    a.made.reserve(expected);
    a.fkStart.reserve(expected);
    a.reader = std::thread([this, &a, &e, path = container_.path(), scan = plans_[size_t(entityIndex)].scan] {
        SqliteDatabase db;
        const auto fail = [&](const QString& table, const QString& why) {
            a.errorCode = db.lastErrorCode();
            a.error = QStringLiteral("Reading %1 failed: %2").arg(table, why);
            a.errorTable = table;
        };
        const auto poke = [this, &a] {
            if (!a.poked.exchange(true))
                QMetaObject::invokeMethod(&context_, [this] { scheduleAsideStep(); }, Qt::QueuedConnection);
        };
        if (!db.open(path, SqliteDatabase::Mode::ReadOnly)) {
            fail(e.table(), db.lastError());
        } else {
            const StopSignal::Watch watch(&a.stop, db);
            // One snapshot for the rows and their links.
            db.exec(QStringLiteral("BEGIN"));
            SqliteStatement st = db.prepare(scan);
            if (!st.isValid())
                fail(e.table(), db.lastError());
            for (bool more = st.isValid(); more && !a.stop.raised();) {
                RowBatch b = a.rows.empty();
                more = readBatch(e, st, b, nullptr);
                a.rows.publish(std::move(b));
                poke();
            }
            if (st.isValid() && st.failed())
                fail(e.table(), st.errorMessage());
            for (Aside::Pairs& l : a.links) {
                if (!a.error.isEmpty() || a.stop.raised())
                    break;
                l.unique = hasUniquePairs(db, l.table->table);
                SqliteStatement pairs = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3")
                                                       .arg(SqliteDatabase::quoteIdentifier(l.table->columns[0]),
                                                           SqliteDatabase::quoteIdentifier(l.table->columns[1]),
                                                           SqliteDatabase::quoteIdentifier(l.table->table)));
                while (pairs.isValid() && pairs.step())
                    l.pairs.emplace_back(pairs.columnInt(0), pairs.columnInt(1));
                if (!pairs.isValid() || pairs.failed())
                    fail(l.table->table, pairs.isValid() ? pairs.errorMessage() : db.lastError());
            }
            db.exec(QStringLiteral("ROLLBACK"));
        }
        a.rows.finish();
        poke();
    });
}

void ModelContext::RowReader::stopReadingAside()
{
    if (!aside_)
        return;
    aside_->stop.raise();
    aside_->rows.abandon();
    // A statement that began as the flag went up gets the next interrupt.
    while (aside_->reader.joinable()) {
        aside_->stop.interruptAgain();
        bool ended = false;
        while (aside_->rows.tryNext(ended)) { }
        if (ended) {
            aside_->reader.join();
            break;
        }
        std::this_thread::yield();
    }
    aside_.reset();
}

void ModelContext::RowReader::scheduleAsideStep()
{
    if (!aside_ || aside_->stepQueued)
        return;
    aside_->stepQueued = true;
    QTimer::singleShot(0, &context_, [this] {
        if (!aside_)
            return;
        aside_->stepQueued = false;
        aside_->poked = false;
        // A frame's share: the window answers between two steps.
        const bool done = stepAside(kAsideStepMs, false);
        if (!done && aside_ && aside_->phase != Aside::Phase::reading)
            scheduleAsideStep();
    });
}

bool ModelContext::RowReader::stepAside(qint64 budgetMs, bool wait)
{
    Aside& a = *aside_;
    const EntityDescription& e = *container_.schema().entities()[size_t(a.entity)];
    const size_t ei = size_t(a.entity);
    QElapsedTimer spent;
    spent.start();
    // The budget is the program's clock's, looked at every few objects of
    // each phase: on a busy machine a batch or 64 objects held the main
    // thread for hundreds of milliseconds.
    const Clock& clock = Clock::shared();
    const qint64 began = clock.monotonicMs();
    const qint64 until = began + budgetMs;
    a.handled = 0;
    int sinceLook = 0;
    const auto timeUp = [&] {
        ++a.handled;
        if (wait || ++sinceLook < kObjectsBetweenLooks)
            return false;
        sinceLook = 0;
        return clock.monotonicMs() >= until;
    };
    // What each step held this thread, for the log and for those who check
    // the bound.
    const auto noteStep = [&] {
        AsideReadStats& s = a.stats;
        ++s.steps;
        s.longestStepMs = std::max(s.longestStepMs, spent.elapsed());
        s.longestStepClockMs = std::max(s.longestStepClockMs, clock.monotonicMs() - began);
        s.mostInOneStep = std::max(s.mostInOneStep, a.handled);
        s.finishedAtOnce = s.finishedAtOnce || wait;
    };
    const auto pause = [&] {
        noteStep();
        scheduleAsideStep();
        return false;
    };
    std::vector<QVariant>& values = plans_[ei].values;
    const size_t columns = plans_[ei].attributes.size();
    values.resize(columns);

    while (a.phase == Aside::Phase::reading) {
        if (!a.batch) {
            bool ended = false;
            a.batch = a.rows.tryNext(ended);
            if (!a.batch && !ended && !wait) {
                if (a.handled > 0)
                    noteStep();
                return false;
            }
            if (!a.batch && !ended)
                a.batch = a.rows.next();
            a.row = 0;
        }
        if (!a.batch) {
            a.reader.join();
            if (!a.error.isEmpty() && a.attempt < 2 && !ModelContainer::isDamageCode(a.errorCode)) {
                // Once more: a network home may answer stale once and well after.
                AppLogger::shared().warning(a.error + QStringLiteral("; reading it again"), kLogSource);
                noteStep();
                startAside(a.entity);
                return wait ? stepAside(budgetMs, wait) : false;
            }
            a.phase = Aside::Phase::registering;
            a.next = 0;
            break;
        }
        RowBatch& b = *a.batch;
        for (; a.row < b.keys.size(); ++a.row) {
            if (timeUp())
                return pause();
            const size_t row = a.row;
            std::move(b.values.begin() + ptrdiff_t(row * columns), b.values.begin() + ptrdiff_t((row + 1) * columns), values.begin());
            const size_t end = row + 1 < b.fkStart.size() ? b.fkStart[row + 1] : b.fks.size();
            a.fkStart.push_back(a.fks.size());
            a.fks.insert(a.fks.end(), b.fks.begin() + ptrdiff_t(b.fkStart[row]), b.fks.begin() + ptrdiff_t(end));
            a.made.push_back(makeObject(e, b.keys[row], values));
        }
        a.rows.giveBack(std::move(b));
        a.batch.reset();
    }

    // Into the context: the table still waits, so nothing sees them yet.
    if (a.phase == Aside::Phase::registering) {
        auto& objects = context_.objects_[ei];
        if (a.next == 0) {
            a.before = objects.size();
            objects.reserve(objects.size() + a.made.size());
            context_.byPk_[ei].reserve(qsizetype(objects.size() + a.made.size()));
            if (e.idAttribute >= 0)
                context_.byId_[ei].reserve(qsizetype(objects.size() + a.made.size()));
        }
        for (; a.next < a.made.size(); ++a.next) {
            if (timeUp())
                return pause();
            std::shared_ptr<PersistentModel>& o = a.made[a.next];
            // Saved before the reader's snapshot began: memory has it, with
            // its links, and it stays the one object of its row.
            if (context_.byPk_[ei].contains(o->pk_)) {
                a.known.insert(o->pk_);
                o.reset();
                continue;
            }
            context_.maxPk_[ei] = std::max(context_.maxPk_[ei], o->pk_);
            a.highestRead = std::max(a.highestRead, o->pk_);
            registerLoaded(o);
        }
        // Objects made while the rows were read follow them, in the order
        // they came, as after a read at once.
        std::rotate(objects.begin(), objects.begin() + ptrdiff_t(a.before), objects.end());
        a.phase = Aside::Phase::linkingKeys;
        a.next = 0;
    }
    if (a.phase == Aside::Phase::linkingKeys) {
        for (; a.next < a.made.size(); ++a.next) {
            if (timeUp())
                return pause();
            PersistentModel* const o = a.made[a.next].get();
            if (!o)
                continue;
            const size_t end = a.next + 1 < a.fkStart.size() ? a.fkStart[a.next + 1] : a.fks.size();
            for (size_t k = a.fkStart[a.next]; k < end; ++k) {
                const ForeignKey& f = a.fks[k];
                const int target = e.relationships[size_t(f.relationship)].targetEntity;
                if (target != a.entity && context_.deferredRows_[size_t(target)])
                    context_.waitingLinks_.push_back({e.index, o->pk_, f.relationship, f.pk});
                else
                    resolveForeignKey(o, f.relationship, f.pk);
            }
        }
        a.phase = Aside::Phase::linkingWaiting;
        a.next = 0;
    }
    // The links of objects read at opening that name these rows. One
    // deleted, or given another link since, keeps what it has now.
    const auto& entities = container_.schema().entities();
    const auto namesThese = [&](const WaitingLink& w) {
        return entities[size_t(w.entity)]->relationships[size_t(w.relationship)].targetEntity == a.entity;
    };
    if (a.phase == Aside::Phase::linkingWaiting) {
        for (; a.next < context_.waitingLinks_.size(); ++a.next) {
            if (timeUp())
                return pause();
            const WaitingLink& w = context_.waitingLinks_[a.next];
            if (!namesThese(w))
                continue;
            PersistentModel* const source = context_.byPk_[size_t(w.entity)].value(w.pk);
            if (source && !source->deleted_ && !source->toOne_[size_t(w.relationship)] && !source->relationshipDirty_[size_t(w.relationship)]) {
                resolveForeignKey(source, w.relationship, w.target);
                // A row the failed read never reached: the link is not "none".
                if (!a.error.isEmpty() && !source->toOne_[size_t(w.relationship)])
                    source->linkUnreadable_[size_t(w.relationship)] = true;
            }
        }
        std::erase_if(context_.waitingLinks_, namesThese);
        a.phase = Aside::Phase::linkingTables;
        a.next = 0;
        a.table = 0;
    }
    // The link tables with these rows, into the lists that waited for them.
    for (; a.phase == Aside::Phase::linkingTables && a.table < a.links.size(); ++a.table, a.next = 0) {
        const Aside::Pairs& l = a.links[a.table];
        const LinkTableDescription& d = *l.table;
        for (int side = 0; side < 2; ++side)
            if (a.next == 0 || !a.lookup[side])
                a.lookup[side].emplace(context_.byPk_[size_t(d.entity[side])], context_.objects_[size_t(d.entity[side])], context_.maxPk_[size_t(d.entity[side])]);
        const auto add = [&l](PersistentModel* owner, int relationship, PersistentModel* target) {
            if (!l.unique) {
                owner->rawAdd(relationship, target);
                return;
            }
            owner->toManySet_[size_t(relationship)] = true;
            owner->toMany_[size_t(relationship)].push_back(target);
        };
        for (; a.next < l.pairs.size(); ++a.next) {
            if (timeUp())
                return pause();
            PersistentModel* const x = (*a.lookup[0])(l.pairs[a.next].first);
            PersistentModel* const y = (*a.lookup[1])(l.pairs[a.next].second);
            // A pair with an object deleted since the store opened stays
            // unlinked; one of a row memory had holds its links already.
            if (!x || !y || x->deleted_ || y->deleted_)
                continue;
            if (!a.known.isEmpty() && a.known.contains(d.entity[0] == a.entity ? l.pairs[a.next].first : l.pairs[a.next].second))
                continue;
            add(x, d.relationship[0], y);
            if (d.relationship[1] >= 0)
                add(y, d.relationship[1], x);
        }
        a.lookup[0].reset();
        a.lookup[1].reset();
    }
    if (a.phase == Aside::Phase::linkingTables) {
        a.phase = Aside::Phase::closingLists;
        a.table = 0;
        a.next = 0;
    }
    // The lists that waited for these rows are whole now.
    for (; a.phase == Aside::Phase::closingLists && a.table < 2 * a.links.size(); ++a.table, a.next = 0) {
        const LinkTableDescription& d = *a.links[a.table / 2].table;
        const int side = int(a.table % 2);
        const int r = d.relationship[side];
        if (r < 0)
            continue;
        plans_[size_t(d.entity[side])].waitingLists[size_t(r)] = false;
        const auto& objects = context_.objects_[size_t(d.entity[side])];
        // A list of these rows that got new ones meanwhile keeps them after
        // those read, in store order, as a read at once leaves it.
        const bool ofTheseRows = d.entity[1 - side] == a.entity;
        const auto readFirst = [&a](std::vector<PersistentModel*>& list) {
            if (std::any_of(list.begin(), list.end(), [&a](const PersistentModel* m) { return m->pk_ > a.highestRead; }))
                std::stable_partition(list.begin(), list.end(), [&a](const PersistentModel* m) { return m->pk_ <= a.highestRead; });
        };
        for (; a.next < objects.size(); ++a.next) {
            if (timeUp())
                return pause();
            if (ofTheseRows && objects[a.next]->toManyUnread_[size_t(r)])
                readFirst(objects[a.next]->toMany_[size_t(r)]);
            objects[a.next]->toManyUnread_[size_t(r)] = false;
            // After a failed read the lists hold what was read, and say so:
            // a meeting is not "without company", a company not "0 meetings".
            if (!a.error.isEmpty())
                objects[a.next]->linkUnreadable_[size_t(r)] = true;
        }
    }
    noteStep();
    const QString error = a.error;
    const int code = a.errorCode;
    const QString table = a.errorTable;
    const int entity = a.entity;
    if (error.isEmpty())
        AppLogger::shared().info(QStringLiteral("Read %1 rows of %2 beside the window in %3 ms, %4 steps, the longest %5 ms%6")
                                     .arg(a.made.size())
                                     .arg(e.table())
                                     .arg(a.since.elapsed())
                                     .arg(a.stats.steps)
                                     .arg(a.stats.longestStepMs)
                                     .arg(a.stats.finishedAtOnce ? QStringLiteral("; the last read whole at once, as something needed them") : QString()),
            kLogSource);
    lastAside_ = a.stats;
    a.phase = Aside::Phase::done;
    aside_.reset();
    context_.deferredRows_[ei] = 0;
    context_.waitingRows_ = context_.hasRowsToRead();
    // Memory that lacks rows the file holds must not be written back: a read
    // that failed twice stops every write and is said, as damage is.
    if (!error.isEmpty()) {
        AppLogger::shared().error(error, kLogSource);
        container_.noteIncompleteRead(code, error, {table});
    }
    // The next table that waits follows beside the window.
    if (context_.besideWindow_ && !context_.asideHeld_ && context_.waitingRows_)
        context_.readWaitingRowsAside();
    emit context_.waitingRowsRead(entity);
    return true;
}

bool ModelContext::RowReader::readingAside(int entityIndex) const { return aside_ && aside_->entity == entityIndex; }

void ModelContext::RowReader::readDeferredRowsAside(int entityIndex)
{
    if (!context_.deferredRows_[size_t(entityIndex)] || aside_)
        return;
    startAside(entityIndex);
}

void ModelContext::RowReader::readDeferredRows(int entityIndex)
{
    if (!context_.deferredRows_[size_t(entityIndex)])
        return;
    // One read beside the window at a time: another table's goes first.
    if (aside_ && aside_->entity != entityIndex)
        stepAside(0, true);
    if (!aside_)
        startAside(entityIndex);
    stepAside(0, true);
}
