#pragma once

#include "platform/persistence/EntityEvents.h"
#include "platform/persistence/PersistentModel.h"
#include "platform/persistence/SqliteDatabase.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <vector>

class ModelContainer;

// The one place where objects of a store live: an identity map (one object per
// row), queries that see unsaved inserts and deletions, and save() writing every
// pending change in one transaction. Main thread only.
class ModelContext : public QObject {
    Q_OBJECT
public:
    explicit ModelContext(ModelContainer& container);
    ~ModelContext() override;

    ModelContainer& container() const { return container_; }

    // Adds a new object (and every new object linked to it) to the context.
    void insert(const std::shared_ptr<PersistentModel>& object);
    // Deletes an object with the delete rules of its relationships. The object
    // stays valid but detached; it disappears from queries at once.
    void remove(PersistentModel* object);

    template <class T>
    std::vector<std::shared_ptr<T>> fetch(const std::function<bool(const T&)>& filter = {},
        const std::function<bool(const T&, const T&)>& less = {}) const
    {
        const auto& all = objects(T::entityDescription().index);
        std::vector<std::shared_ptr<T>> out;
        out.reserve(all.size());
        for (const auto& o : all) {
            auto* t = static_cast<T*>(o.get());
            if (!filter || filter(*t))
                out.push_back(std::static_pointer_cast<T>(o));
        }
        if (less)
            std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) { return less(*a, *b); });
        return out;
    }

    // The live object with this id, or nothing. When several objects share an
    // id, one of them.
    template <class T>
    std::shared_ptr<T> find(const QUuid& id) const
    {
        return std::static_pointer_cast<T>(find(T::entityDescription().index, id));
    }
    std::shared_ptr<PersistentModel> find(int entityIndex, const QUuid& id) const;

    // Inserts, deletions and changes of one entity's objects.
    template <class T>
    EntityEvents& events() const
    {
        return events(T::entityDescription().index);
    }
    EntityEvents& events(int entityIndex) const { return *events_[size_t(entityIndex)]; }

    template <class T>
    qsizetype fetchCount(const std::function<bool(const T&)>& filter = {}) const
    {
        if (!filter)
            return count(T::entityDescription().index);
        const auto& all = objects(T::entityDescription().index);
        return qsizetype(std::count_if(all.begin(), all.end(), [&](const auto& o) { return filter(*static_cast<T*>(o.get())); }));
    }

    // How many live objects one entity has; a table that waits to be read is
    // counted in the file, where it is as it would be in memory.
    qsizetype count(int entityIndex) const;

    // Live objects of one entity, in store order (generic access for dumps).
    const std::vector<std::shared_ptr<PersistentModel>>& objects(int entityIndex) const
    {
        completeEntity(entityIndex);
        return objects_[size_t(entityIndex)];
    }
    std::shared_ptr<PersistentModel> object(int entityIndex, qint64 primaryKey) const;

    bool hasChanges() const { return !pending_.empty() || !deletedRows_.empty() || !unreadNaming_.empty(); }
    // Writes every pending change in one transaction, then emits didSave().
    // On failure nothing is written, the changes stay pending and error is set.
    bool save(QString* error = nullptr);

    // Why the changes that wait could not be written, from the last save that
    // failed until one succeeds. A damaged file is not such a failure: it is
    // reported as damage and written no more.
    struct SaveFailure {
        enum class Kind { diskFull, ioError, readOnly, locked, other };
        Kind kind = Kind::other;
        // SQLite's words, for the log.
        QString detail;
        // When the oldest change that waits was made.
        QDateTime unsavedSince;
    };
    const std::optional<SaveFailure>& saveFailure() const { return saveFailure_; }
    static SaveFailure::Kind failureKind(int sqliteCode);
    // While saves fail, autosave tries again this long after each failure.
    static constexpr qint64 saveRetryDelayMs = 10000;

    // Tables of this many rows or more are read ahead when they lack their
    // covering index; lowered by tests that cannot afford such a library.
    // Returns the bar it replaces.
    static qint64 setReadAheadFromRowsForTesting(qint64 rows);
    // Tables of entities read after opening that hold this many rows or more
    // wait until their objects are first needed; lowered by tests. Returns
    // the bar it replaces.
    static qint64 setReadAfterOpeningFromRowsForTesting(qint64 rows);
    static qint64 readAfterOpeningFromRows();
    // Whether some table still waits to be read.
    bool hasRowsToRead() const { return std::find(deferredRows_.begin(), deferredRows_.end(), 1) != deferredRows_.end(); }
    bool waitsToRead(int entityIndex) const { return deferredRows_[size_t(entityIndex)] != 0; }
    // Whether that table is read beside the window now.
    bool readsAside(int entityIndex) const;
    // Reads every table that waits, so the first action of the user does not.
    void readWaitingRows();
    // The same beside the window: the rows are read on a thread of their own
    // and their objects made and linked here in steps of a few milliseconds,
    // between which the window answers. Until the last step the tables
    // still wait (nothing of them is seen). From the first ask on, no road to
    // them reads them at once: a fetch, find or list gets what is in memory
    // (readsBesideWindow), and the read goes on in its steps. A read that
    // fails is tried once more; failing again, it stops every write
    // (ModelContainer::noteIncompleteRead).
    void readWaitingRowsAside();
    // Whether the tables that wait are read beside the window only, so that
    // what needs them waits for waitingRowsRead (whenRowsRead).
    bool readsBesideWindow() const { return besideWindow_ && hasRowsToRead(); }
    // Runs then once no table waits: at once, or when the read beside the
    // window has ended (which it asks for), as long as receiver lives. True
    // when it ran at once.
    bool whenRowsRead(QObject* receiver, std::function<void()> then);
    // How the last read beside the window that ended shared the main thread:
    // its steps, the longest of them (by the wall and by the program's
    // clock), the most objects and pairs one step handled, and whether a
    // step read the rest whole at once.
    struct AsideReadStats {
        int steps = 0;
        qint64 longestStepMs = 0;
        qint64 longestStepClockMs = 0;
        qint64 mostInOneStep = 0;
        bool finishedAtOnce = false;
    };
    const AsideReadStats& lastAsideRead() const;
    // A step of that read keeps the main thread no longer than about this on
    // the program's clock, which it looks at every few objects or pairs.
    static constexpr qint64 readAsideStepMs = 6;
    static constexpr int readAsideLookEvery = 8;
    // The quit: ends the reading beside the window within a row; the tables
    // still wait, and no road starts their read again until it is asked for.
    void stopReadingAside();

    // Pending changes are saved about a second after they were made, and at quit.
    void setAutosaveEnabled(bool enabled);
    bool autosaveEnabled() const { return autosaveEnabled_; }
    static constexpr qint64 autosaveDelayMs = 1000;

signals:
    // An object was inserted, deleted or changed.
    void changed();
    void didSave();
    // A save failed where none had, a later one failed for another reason, or
    // one succeeded after a failure.
    void saveFailureChanged();
    // A table that waited to be read is read now (or its read failed for
    // good): its objects are seen from here on.
    void waitingRowsRead(int entityIndex);

private:
    friend class PersistentModel;
    friend class ModelContainer;

    // Reading rows and writing changes are companions of their own; they
    // work on the maps below.
    class RowReader;
    class ChangeWriter;

    bool loadAll(QString* error);
    void readToMany(PersistentModel* owner, int relationship);
    void completeEntity(int entityIndex) const
    {
        if (waitingRows_ && !const_cast<ModelContext*>(this)->readWaitingRowsFor(entityIndex))
            return;
        if (unreadRows_[size_t(entityIndex)])
            const_cast<ModelContext*>(this)->readRemainingRows(entityIndex);
    }
    // The waiting table of the entity and those its foreign keys name. False
    // when they are read beside the window and still wait: what is in memory
    // is all there is for now.
    bool readWaitingRowsFor(int entityIndex);
    // Whether the entity's table, or one its foreign keys name, waits for
    // the read beside the window.
    bool waitsBesideWindow(int entityIndex) const;
    void readRemainingRows(int entityIndex);
    // Nothing when the file could not give the value.
    std::optional<QVariant> loadLazyValue(const PersistentModel& object, int attribute);
    void enqueueForSave(PersistentModel* object);
    // A pair of a link table made or undone in memory; see linkChanges_.
    void noteLinkChange(PersistentModel* owner, int relationship, PersistentModel* other, bool added);
    void noteObjectChanged(PersistentModel* object);
    void indexId(PersistentModel* object);
    void unindexId(PersistentModel* object, const QUuid& id);
    void scheduleAutosave();
    void scheduleSave(qint64 delayMs);
    void noteSaveFailed(int sqliteCode, const QString& why);
    // Nothing waits any more: a failure reported before is over.
    void settleSaved();
    void deleteRecursively(PersistentModel* object, std::vector<PersistentModel*>& visited);
    // A prepared statement for this text, kept for the next time.
    SqliteStatement& statement(const QString& sql);

    ModelContainer& container_;
    std::vector<std::vector<std::shared_ptr<PersistentModel>>> objects_;
    // Open-addressed tables: a node per object in a library of hundreds of
    // thousands of objects cost more than the objects' own flags.
    std::vector<QHash<qint64, PersistentModel*>> byPk_;
    std::vector<QHash<QUuid, PersistentModel*>> byId_;
    std::vector<std::unique_ptr<EntityEvents>> events_;
    std::vector<qint64> maxPk_;
    // Entities loaded on demand whose rows are not all read yet.
    std::vector<char> unreadRows_;
    // Entities read after opening whose table still waits, and whether any does.
    std::vector<char> deferredRows_;
    bool waitingRows_ = false;
    // Set by the first ask for the read beside the window; held by its stop.
    bool besideWindow_ = false;
    bool asideHeld_ = false;
    // Foreign keys of loaded objects that name a row of a waiting table:
    // the object by its entity and key, which of its links, the row it names.
    struct WaitingLink {
        int entity;
        qint64 pk;
        int relationship;
        qint64 target;
    };
    std::vector<WaitingLink> waitingLinks_;
    std::vector<std::shared_ptr<PersistentModel>> pending_;
    std::vector<std::pair<int, qint64>> deletedRows_;
    // Rows of a deleted object's lists that were still unread (their table
    // waited for the read beside the window): the file's rows that name it
    // by this relationship of their entity lose that key when it is saved.
    struct UnreadNaming {
        int entity;
        int relationship;
        qint64 pk;
    };
    std::vector<UnreadNaming> unreadNaming_;
    // The pairs of link tables made or undone since the last save, in the
    // order they were: a save writes these pairs and no others, so a pair
    // the program never read (a list it read only in part) stays as it is.
    struct LinkChange {
        std::weak_ptr<PersistentModel> owner;
        int relationship;
        std::weak_ptr<PersistentModel> other;
        bool added;
    };
    std::vector<LinkChange> linkChanges_;
    std::map<QString, SqliteStatement> statements_;
    bool autosaveEnabled_ = false;
    quint64 autosaveTimer_ = 0;
    // When the first change since the last save was made.
    QDateTime unsavedSince_;
    std::optional<SaveFailure> saveFailure_;
    std::unique_ptr<RowReader> reader_;
    std::unique_ptr<ChangeWriter> writer_;
};
