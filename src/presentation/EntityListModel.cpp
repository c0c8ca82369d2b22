#include "presentation/EntityListModel.h"

#include "platform/persistence/ModelContext.h"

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
    EntityEvents& events = context_.events(entityIndex_);
    connect(&events, &EntityEvents::inserted, this, &EntityListModel::insertObject);
    connect(&events, &EntityEvents::removed, this, &EntityListModel::removeObject);
    connect(&events, &EntityEvents::objectChanged, this, &EntityListModel::refresh);
}

int EntityListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(objects_.size()); }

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
    beginInsertRows({}, row, row);
    rows_.emplace(object, row);
    objects_.push_back(object->shared_from_this());
    rowInserted(object);
    endInsertRows();
}

void EntityListModel::removeObject(PersistentModel* object)
{
    const int row = rowOf(object);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    rowRemoved(row);
    rows_.erase(object);
    objects_.erase(objects_.begin() + row);
    for (size_t r = size_t(row); r < objects_.size(); ++r)
        rows_[objects_[r].get()] = int(r);
    endRemoveRows();
}

void EntityListModel::refresh(const PersistentModel* object)
{
    const int row = rowOf(object);
    if (row >= 0 && rowRefreshed(row)) {
        const QModelIndex i = index(row);
        emit dataChanged(i, i);
    }
}
