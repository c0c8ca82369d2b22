#include "presentation/VoiceMemoListModel.h"

#include "core/DurationFormatter.h"
#include "platform/Clock.h"
#include "presentation/VoiceMemoPickerViewModel.h"

VoiceMemoListModel::VoiceMemoListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void VoiceMemoListModel::setMemos(const QList<VoiceMemo>& memos)
{
    beginResetModel();
    memos_ = memos;
    endResetModel();
}

void VoiceMemoListModel::appendMemos(const QList<VoiceMemo>& memos)
{
    if (memos.isEmpty())
        return;
    const int first = int(memos_.size());
    beginInsertRows(QModelIndex(), first, first + int(memos.size()) - 1);
    memos_ += memos;
    endInsertRows();
}

void VoiceMemoListModel::setSelectedIDs(const QSet<QUuid>& ids)
{
    if (ids == selectedIDs_)
        return;
    selectedIDs_ = ids;
    if (!memos_.isEmpty())
        emit dataChanged(index(0), index(int(memos_.size()) - 1), {Qt::CheckStateRole});
    emit selectionChanged();
}

void VoiceMemoListModel::toggle(int row)
{
    if (row < 0 || row >= memos_.size())
        return;
    const QUuid id = memos_.at(row).id;
    if (!selectedIDs_.remove(id))
        selectedIDs_.insert(id);
    emit dataChanged(index(row), index(row), {Qt::CheckStateRole});
    emit selectionChanged();
}

int VoiceMemoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(memos_.size());
}

QVariant VoiceMemoListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const VoiceMemo& m = memos_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return m.name;
    case Qt::ToolTipRole:
        return m.problem ? m.name + QLatin1Char('\n') + AudioImportCheck::reason(*m.problem) : m.name;
    case ProblemRole:
        return m.problem ? AudioImportCheck::reason(*m.problem) : QVariant();
    case Qt::CheckStateRole:
        return selectedIDs_.contains(m.id) ? Qt::Checked : Qt::Unchecked;
    case UrlRole:
        return m.url;
    case DetailRole:
        return m.problem ? AudioImportCheck::reason(*m.problem) : VoiceMemoPickerViewModel::detailLine(m, Clock::shared().now());
    case DurationTextRole:
        return m.problem ? QString() : DurationFormatter::hms(m.duration);
    default:
        return {};
    }
}

bool VoiceMemoListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const QUuid id = memos_.at(index.row()).id;
    const bool want = value.toInt() == Qt::Checked;
    if (want == selectedIDs_.contains(id))
        return true;
    if (want)
        selectedIDs_.insert(id);
    else
        selectedIDs_.remove(id);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit selectionChanged();
    return true;
}

Qt::ItemFlags VoiceMemoListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}
