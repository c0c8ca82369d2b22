#include "presentation/EntityListModel.h"

#include "platform/Clock.h"
#include "platform/persistence/ModelContext.h"

#include <QTimer>

#include <utility>

namespace {
// Below this many objects the rows are gathered at once: a few milliseconds.
qsizetype g_stepsFromRows = 2000;
// A step of the gathering keeps this thread no longer than about this.
constexpr qint64 kFillStepMs = 6;
// Rows gathered between two looks at the clock.
constexpr int kRowsBetweenLooks = 16;
}

qsizetype EntityListModel::stepsFromRows() { return g_stepsFromRows; }

qsizetype EntityListModel::setStepsFromRowsForTesting(qsizetype rows) { return std::exchange(g_stepsFromRows, rows); }

EntityListModel::EntityListModel(ModelContext& context, int entityIndex, QObject* parent)
    : QAbstractListModel(parent)
    , context_(context)
    , entityIndex_(entityIndex)
{
}

void EntityListModel::populate()
{
    const auto& all = context_.objects(entityIndex_);
    beginResetModel();
    objects_.reserve(all.size());
    rows_.reserve(all.size());
    for (const auto& o : all) {
        rows_.emplace(o.get(), int(objects_.size()));
        objects_.push_back(o);
        rowInserted(o.get());
    }
    endResetModel();
    follow();
}

void EntityListModel::follow()
{
    EntityEvents& events = context_.events(entityIndex_);
    connect(&events, &EntityEvents::inserted, this, &EntityListModel::insertObject);
    connect(&events, &EntityEvents::removed, this, &EntityListModel::removeObject);
    connect(&events, &EntityEvents::objectChanged, this, &EntityListModel::refresh);
}

void EntityListModel::populateInSteps()
{
    // No object of a table that waits is in memory, nor can one change
    // before it is read: the events start with the rows.
    follow();
    if (!context_.waitsToRead(entityIndex_))
        return fill();
    filling_ = true;
    connect(&context_, &ModelContext::waitingRowsRead, this, [this](int entity) {
        if (entity == entityIndex_ && filling_ && toFill_.empty())
            // After the signal: the read's last step has ended.
            QTimer::singleShot(0, this, [this] {
                if (filling_ && toFill_.empty())
                    fill();
            });
    });
    context_.readWaitingRowsAside();
}

void EntityListModel::fill()
{
    if (context_.waitsToRead(entityIndex_))
        return;
    toFill_ = context_.objects(entityIndex_);
    nextToFill_ = 0;
    if (qsizetype(toFill_.size()) < g_stepsFromRows)
        return fillStep(false);
    if (!std::exchange(filling_, true))
        emit fillingChanged();
    objects_.reserve(toFill_.size());
    rows_.reserve(toFill_.size());
    reserveRows(toFill_.size());
    scheduleFillStep();
}

void EntityListModel::scheduleFillStep()
{
    if (std::exchange(fillStepQueued_, true))
        return;
    QTimer::singleShot(0, this, [this] {
        fillStepQueued_ = false;
        fillStep(true);
    });
}

void EntityListModel::fillStep(bool inSteps)
{
    const Clock& clock = Clock::shared();
    const qint64 until = clock.monotonicMs() + kFillStepMs;
    int sinceLook = 0;
    // Until the last step nothing is announced: the views see no rows.
    if (!inSteps)
        beginResetModel();
    for (; nextToFill_ < toFill_.size(); ++nextToFill_) {
        if (inSteps && ++sinceLook >= kRowsBetweenLooks) {
            sinceLook = 0;
            if (clock.monotonicMs() >= until)
                return scheduleFillStep();
        }
        PersistentModel* const o = toFill_[nextToFill_].get();
        // Gone since, or come with an insert meanwhile.
        if (o->isDeleted() || rows_.count(o))
            continue;
        rows_.emplace(o, int(objects_.size()));
        objects_.push_back(toFill_[nextToFill_]);
        rowInserted(o);
    }
    toFill_ = {};
    nextToFill_ = 0;
    if (inSteps)
        beginResetModel();
    const bool wasFilling = std::exchange(filling_, false);
    endResetModel();
    if (wasFilling)
        emit fillingChanged();
}

int EntityListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() || filling_ ? 0 : int(objects_.size()); }

PersistentModel* EntityListModel::objectAt(int row) const
{
    return row >= 0 && size_t(row) < objects_.size() ? objects_[size_t(row)].get() : nullptr;
}

int EntityListModel::rowOf(const PersistentModel* object) const
{
    const auto it = rows_.find(object);
    return it == rows_.end() ? -1 : it->second;
}

void EntityListModel::insertObject(PersistentModel* object)
{
    if (rows_.count(object))
        return;
    const int row = int(objects_.size());
    // While the rows are gathered nobody sees any: the last step announces them all.
    if (!filling_)
        beginInsertRows({}, row, row);
    rows_.emplace(object, row);
    objects_.push_back(object->shared_from_this());
    rowInserted(object);
    if (!filling_)
        endInsertRows();
}

void EntityListModel::removeObject(PersistentModel* object)
{
    const int row = rowOf(object);
    if (row < 0)
        return;
    if (!filling_)
        beginRemoveRows({}, row, row);
    rowRemoved(row);
    rows_.erase(object);
    objects_.erase(objects_.begin() + row);
    for (size_t r = size_t(row); r < objects_.size(); ++r)
        rows_[objects_[r].get()] = int(r);
    if (!filling_)
        endRemoveRows();
}

void EntityListModel::refresh(const PersistentModel* object)
{
    const int row = rowOf(object);
    if (row >= 0 && rowRefreshed(row) && !filling_) {
        const QModelIndex i = index(row);
        emit dataChanged(i, i);
    }
}
