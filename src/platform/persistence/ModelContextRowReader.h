#pragma once

#include "platform/persistence/ColumnValues.h"
#include "platform/persistence/ModelContext.h"

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PagePrefetch;

// How a context reads its rows: the columns read for each entity, the scan at
// opening, the rows and lists of entities loaded on demand, large values on
// first access. Every object it makes goes into its context's identity map.
class ModelContext::RowReader {
public:
    explicit RowReader(ModelContext& context);
    ~RowReader();

    // See ModelContext::setReadAheadFromRowsForTesting.
    static qint64 setReadAheadFromRows(qint64 rows);
    // See ModelContext::setReadAfterOpeningFromRowsForTesting.
    static qint64 setReadAfterOpeningFromRows(qint64 rows);
    static qint64 readAfterOpeningFromRows();
    // From this many rows on, a scan of the covering index runs beside the
    // making of its objects, at opening or when a waiting table is read.
    static constexpr qint64 readAsideRows = 4000;

    bool loadAll(QString* error);
    void readToMany(PersistentModel* owner, int relationship);
    void readRemainingRows(int entityIndex);
    // Reads the table of an entity that waited after opening: its objects,
    // the foreign keys of loaded objects that name them, and the link tables
    // they are in, which complete the lists that waited for them.
    void readDeferredRows(int entityIndex);
    // The same beside the window: see ModelContext::readWaitingRowsAside.
    void readDeferredRowsAside(int entityIndex);
    bool readingAside() const { return aside_ != nullptr; }
    bool readingAside(int entityIndex) const;
    // Ends the reading beside the window; its table waits again.
    void stopReadingAside();
    // How the last read beside the window that ended shared this thread.
    const AsideReadStats& lastAsideRead() const { return lastAside_; }
    // Nothing when the file could not give the value.
    std::optional<QVariant> loadLazyValue(const PersistentModel& object, int attribute);

private:
    // The columns read for the objects of one entity, and the texts they share.
    struct RowPlan {
        QString select;
        // The same columns of every row, as the store reads them when it opens.
        QString scan;
        std::vector<int> attributes;
        std::vector<int> foreignKeys;
        std::vector<ColumnValues::TextPool> pools;
        // The values of the row being read, before the object keeps them.
        std::vector<QVariant> values;
        // To-many lists whose objects are loaded on demand.
        std::bitset<PersistentModel::maxRelationships> unreadLists;
        // Lists in a link table with an entity whose table waits.
        std::bitset<PersistentModel::maxRelationships> waitingLists;
    };
    struct ForeignKey {
        int relationship;
        qint64 pk;
    };
    // Rows read on one thread for their objects to be made on another.
    struct RowBatch {
        std::vector<qint64> keys;
        std::vector<QVariant> values;
        // Each row's foreign keys, behind the index of its first one.
        std::vector<ForeignKey> fks;
        std::vector<size_t> fkStart;
    };
    static constexpr size_t rowsPerBatch = 256;
    // Reads the next rows of e into b; false once the statement has no more.
    bool readBatch(const EntityDescription& e, SqliteStatement& st, RowBatch& b, PagePrefetch* prefetch);
    // The reading of a waiting table beside the window, and its steps here.
    struct Aside;
    void startAside(int entityIndex);
    // Makes objects of the rows read so far, then links them into the
    // context, for about budgetMs; with wait, to its end, waiting for the
    // reader. True once the table is read (or its read failed for good).
    bool stepAside(qint64 budgetMs, bool wait);
    void scheduleAsideStep();
    struct AsideEnd {
        void operator()(Aside* aside) const;
    };
    std::unique_ptr<Aside, AsideEnd> aside_;
    AsideReadStats lastAside_;

    // A new object for the row the statement stands on, with its values; the
    // foreign keys it holds go to fks.
    std::shared_ptr<PersistentModel> materializeRow(const EntityDescription& e, const SqliteStatement& st, std::vector<ForeignKey>& fks);
    // The two halves of that: the row's values in the plan's order and its
    // foreign keys, which touch only the statement and the plan's pools; and
    // the object made of them.
    void readRow(const EntityDescription& e, const SqliteStatement& st, QVariant* values, std::vector<ForeignKey>& fks);
    std::shared_ptr<PersistentModel> makeObject(const EntityDescription& e, qint64 pk, std::vector<QVariant>& values);
    // Reads every row of e on another thread while this one makes their
    // objects: for a scan whose reading costs as much as the making; the
    // reader tells prefetch, when there is one, how far it got.
    void loadRowsAside(const EntityDescription& e, SqliteStatement& st, PagePrefetch* prefetch, const std::function<void(std::shared_ptr<PersistentModel>, const std::vector<ForeignKey>&)>& made);
    void registerLoaded(std::shared_ptr<PersistentModel> object);
    // Links a loaded object to the object a foreign key names, on both sides.
    void resolveForeignKey(PersistentModel* object, int relationship, qint64 pk);
    // The object of the current row of an entity loaded on demand: the one in
    // memory, a new one, or none when its row waits to be deleted.
    PersistentModel* objectForRow(const EntityDescription& e, const SqliteStatement& st);
    // Puts the objects read for a list first, in store order, and keeps the
    // links made in memory behind them.
    static void mergeReadList(std::vector<PersistentModel*>& list, const std::vector<PersistentModel*>& read);
    bool isDeletePending(int entityIndex, qint64 pk) const;
    // True when the file keeps each pair of the link table to one row.
    static bool hasUniquePairs(const SqliteDatabase& db, const QString& linkTable);
    // Links the objects of every pair of a link table, into lists that hold
    // nothing read from it before.
    bool readLinkTable(const LinkTableDescription& l, QString* error);
    // Which entities' tables wait after opening: large ones of entities read after opening.
    void chooseDeferredTables();

    ModelContext& context_;
    ModelContainer& container_;
    std::vector<RowPlan> plans_;
};
