/*
 * Feeds a flat Qt list from a stored copy of the device list. A changed list replaces the copy as
 * a whole inside a model reset, and a row is simply the position in that copy.
 */
#include "presentation/InputDeviceListModel.h"

InputDeviceListModel::InputDeviceListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void InputDeviceListModel::setDevices(const QList<AudioInputDevice>& devices)
{
    // The list is polled every second; only a real change resets it, so an
    // open menu is not disturbed by a poll that found the same devices.
    bool same = devices.size() == devices_.size();
    // Compared position by position, so the same devices in another order count as a change, and
    // so does a new name under an unchanged ID.
    for (qsizetype i = 0; same && i < devices.size(); ++i)
        same = devices.at(i).uniqueID == devices_.at(i).uniqueID && devices.at(i).name == devices_.at(i).name;
    if (same)
        return;
    beginResetModel();
    devices_ = devices;
    endResetModel();
}

std::optional<AudioInputDevice> InputDeviceListModel::deviceAt(int row) const
{
    if (row < 0 || row >= devices_.size())
        return std::nullopt;
    return devices_.at(row);
}

int InputDeviceListModel::rowOf(const std::optional<AudioInputDevice>& device) const
{
    // -1 stands both for no device and for one that is not in the list.
    return device ? int(devices_.indexOf(*device)) : -1;
}

int InputDeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(devices_.size());
}

QVariant InputDeviceListModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes outside the current rows, so at() below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AudioInputDevice& d = devices_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return d.name;
    case UniqueIdRole:
        return d.uniqueID;
    default:
        return {};
    }
}
