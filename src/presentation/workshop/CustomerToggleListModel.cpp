/*
 * Copies id, name and vocabulary size out of each customer, so no Customer pointer is kept after
 * setRows. data reads those copies and looks up the selection by id.
 */
#include "presentation/workshop/CustomerToggleListModel.h"

#include "models/Customer.h"

void CustomerToggleListModel::setRows(const QList<Customer*>& customers, const QSet<QUuid>& selected)
{
    QList<Row> rows;
    rows.reserve(customers.size());
    for (const Customer* c : customers)
        rows.append({ c->id(), c->name(), int(c->customVocabulary().size()) });
    // Sizes are compared first because std::equal reads as many old rows as there are new ones.
    // Order counts too: the same companies in another order lead to a reset.
    const bool sameIds = rows.size() == rows_.size()
        && std::equal(rows.begin(), rows.end(), rows_.begin(), [](const Row& a, const Row& b) { return a.id == b.id; });
    if (!sameIds) {
        // Rows and selection change together inside the reset, so a view never sees one without
        // the other.
        beginResetModel();
        rows_ = rows;
        selected_ = selected;
        endResetModel();
        return;
    }
    rows_ = rows;
    selected_ = selected;
    // Without a list of roles this covers them all, names and counts included.
    if (!rows_.isEmpty())
        emit dataChanged(index(0), index(int(rows_.size()) - 1));
}

QUuid CustomerToggleListModel::idAt(int row) const
{
    return row >= 0 && row < rows_.size() ? rows_.at(row).id : QUuid();
}

int CustomerToggleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CustomerToggleListModel::data(const QModelIndex& index, int role) const
{
    // Past this check the row is in range for rows_.at.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& r = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return r.name;
    case IdRole: return r.id;
    case KeyTermCountRole: return r.keyTermCount;
    case SelectedRole: return selected_.contains(r.id);
    default: return {};
    }
}

QHash<int, QByteArray> CustomerToggleListModel::roleNames() const
{
    return { { NameRole, "name" }, { IdRole, "id" }, { KeyTermCountRole, "keyTermCount" }, { SelectedRole, "selected" } };
}
