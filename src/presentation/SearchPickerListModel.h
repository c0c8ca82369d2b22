#pragma once

#include "presentation/SearchPickerModel.h"

#include <QList>

// A search picker whose rows are records of type T (anything with id()): the
// list-model side of it. A subclass says which records are rows now
// (computeRows) and how a row reads (rowText).
template <class T>
class SearchPickerListModel : public SearchPickerModel {
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const T* item = rows_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return rowText(*item);
        case IdRole:
            return item->id();
        default:
            return {};
        }
    }

protected:
    using SearchPickerModel::SearchPickerModel;

    const QList<T*>& shownRows() const { return rows_; }
    virtual QList<T*> computeRows() const = 0;
    virtual QString rowText(const T& item) const = 0;

    // The chosen records among `records`, in their order there.
    QList<T*> chosenAmong(const QList<T*>& records) const
    {
        QList<T*> out;
        for (T* r : records)
            if (selectedIDs().contains(r->id()))
                out.append(r);
        return out;
    }

    void refresh() override
    {
        const QList<T*> next = computeRows();
        if (next != rows_) {
            // A filter change replaces the whole short list.
            this->beginResetModel();
            rows_ = next;
            this->endResetModel();
        }
        emit this->changed();
    }

private:
    QList<T*> rows_;
};
