#pragma once

#include <QAbstractListModel>

#include <memory>
#include <unordered_map>
#include <vector>

class ModelContext;
class PersistentModel;

// Rows of one entity's live objects, in store order, kept current from the
// context's per-entity events: an insert adds one row, a deletion removes one,
// a change refreshes one. Never a reset for a single change. Subclasses name
// the entity, keep what they show per row in step through the hooks, and call
// populate() or populateInSteps() at the end of their constructor.
class EntityListModel : public QAbstractListModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex& parent = {}) const override;

    // Whether the rows are still being gathered (see populateInSteps): the
    // model shows none until they all are, then resets once.
    bool isFilling() const { return filling_; }
    // From this many objects on, populateInSteps() gathers their rows in
    // steps, and lists over them order their rows in steps; lowered by
    // tests. Returns the bar it replaces.
    static qsizetype stepsFromRows();
    static qsizetype setStepsFromRowsForTesting(qsizetype rows);

    PersistentModel* objectAt(int row) const;
    // -1 when the object has no row.
    int rowOf(const PersistentModel* object) const;

signals:
    void fillingChanged();

protected:
    EntityListModel(ModelContext& context, int entityIndex, QObject* parent);

    void populate();
    // The same for a table that may be large or wait to be read: nothing
    // waits for it on this thread. A table that waits is read beside the
    // window first; the rows of a large one are gathered in steps of a few
    // milliseconds of the program's clock, between which the window answers.
    void populateInSteps();
    // Re-reads one object's row and announces it when it shows something else.
    void refresh(const PersistentModel* object);

    // A new row for the object at the end; called between begin and end of the insertion.
    virtual void rowInserted(PersistentModel* object) { Q_UNUSED(object) }
    // About this many rows are to come at once: room for them, so that no
    // step of the gathering moves every row gathered so far.
    virtual void reserveRows(size_t count) { Q_UNUSED(count) }
    // Called between begin and end of the removal of that row.
    virtual void rowRemoved(int row) { Q_UNUSED(row) }
    // Re-reads one row; returns whether anything it shows changed.
    virtual bool rowRefreshed(int row)
    {
        Q_UNUSED(row)
        return true;
    }

    ModelContext& context() const { return context_; }

private:
    void follow();
    void fill();
    void scheduleFillStep();
    // Gathers rows until the step's time is up (inSteps) or all are.
    void fillStep(bool inSteps);
    void insertObject(PersistentModel* object);
    void removeObject(PersistentModel* object);

    ModelContext& context_;
    const int entityIndex_;
    std::vector<std::shared_ptr<PersistentModel>> objects_;
    std::unordered_map<const PersistentModel*, int> rows_;
    bool filling_ = false;
    bool fillStepQueued_ = false;
    // The objects whose rows are still to be gathered.
    std::vector<std::shared_ptr<PersistentModel>> toFill_;
    size_t nextToFill_ = 0;
};
