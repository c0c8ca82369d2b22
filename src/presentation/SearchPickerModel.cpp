/*
 * Holds the selection, the search text and the focus, and lets a setter call that changes nothing
 * pass without a signal or a refresh.
 */
#include "presentation/SearchPickerModel.h"

SearchPickerModel::SearchPickerModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void SearchPickerModel::setSelectedIDs(const QSet<QUuid>& ids)
{
    if (ids == selectedIDs_)
        return;
    selectedIDs_ = ids;
    refresh();
}

void SearchPickerModel::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    refresh();
}

void SearchPickerModel::setSearchFocused(bool focused)
{
    if (focused == searchFocused_)
        return;
    searchFocused_ = focused;
    // The rows are not recomputed on a change of focus.
    emit changed();
}

void SearchPickerModel::select(const QUuid& id)
{
    QSet<QUuid> next = selectedIDs_;
    next.insert(id);
    // Stored before the signal, so a screen that hands the same set back to setSelectedIDs() stops
    // at the equality check there.
    selectedIDs_ = next;
    emit selectedIDsEdited(next);
}

bool SearchPickerModel::deselect(const QUuid& id)
{
    if (!selectedIDs_.contains(id))
        return false;
    QSet<QUuid> next = selectedIDs_;
    next.remove(id);
    selectedIDs_ = next;
    emit selectedIDsEdited(next);
    return true;
}
