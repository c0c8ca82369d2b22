/*
 * Keeps the parts of a merge in order and presents them to a view as list rows. Position, start
 * offset and the move flags are not stored but worked out from a row's place when asked for, so
 * adding, removing or moving one part can change what other rows show. Those edits therefore end
 * with refreshAll(), after the begin and end calls Qt requires around a change of rows.
 */
#include "presentation/merge/TranscriptOrderListModel.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "models/Transcription.h"

void TranscriptOrderListModel::append(const std::shared_ptr<Transcription>& part)
{
    const int row = int(parts_.size());
    beginInsertRows(QModelIndex(), row, row);
    parts_.push_back(part);
    endInsertRows();
    refreshAll();
}

void TranscriptOrderListModel::removeAt(int row)
{
    // Positions out of range are ignored, so no begin call is left without its end.
    if (row < 0 || row >= int(parts_.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    parts_.erase(parts_.begin() + row);
    endRemoveRows();
    refreshAll();
}

void TranscriptOrderListModel::move(int from, int to)
{
    const int n = int(parts_.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    // Qt wants the row before which the part lands, counted while it is still in its old place.
    // Moving row 0 to 2 in a list of three passes 3; moving row 2 to 0 passes 0.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    auto part = parts_[size_t(from)];
    parts_.erase(parts_.begin() + from);
    // The part is already out, so `to` fits the shortened list without correction.
    parts_.insert(parts_.begin() + to, part);
    endMoveRows();
    refreshAll();
}

void TranscriptOrderListModel::clear()
{
    if (parts_.empty())
        return;
    beginResetModel();
    parts_.clear();
    endResetModel();
}

double TranscriptOrderListModel::timeOffset(int row) const
{
    double offset = 0;
    // For durations of 60 and 30, row 0 gives 0, row 1 gives 60, and row 2, just past the end,
    // gives the total of 90.
    for (int i = 0; i < row && i < int(parts_.size()); ++i)
        offset += parts_[size_t(i)]->duration();
    return offset;
}

QString TranscriptOrderListModel::offsetText(double offset)
{
    return offset > 0 ? QStringLiteral("Offset: +") + DurationFormatter::hms(offset) : QString();
}

int TranscriptOrderListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(parts_.size());
}

QVariant TranscriptOrderListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const Transcription& t = *parts_[size_t(row)];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return t.title();
    case PositionRole: return QString::number(row + 1) + QLatin1Char('.');
    case DurationTextRole: return L10n::duration(DurationFormatter::hms(t.duration()));
    case OffsetTextRole: return offsetText(timeOffset(row));
    case CanMoveUpRole: return row > 0;
    case CanMoveDownRole: return row < int(parts_.size()) - 1;
    case IdRole: return t.id();
    }
    return {};
}

QHash<int, QByteArray> TranscriptOrderListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(PositionRole, "position");
    names.insert(TitleRole, "title");
    names.insert(DurationTextRole, "durationText");
    names.insert(OffsetTextRole, "offsetText");
    names.insert(CanMoveUpRole, "canMoveUp");
    names.insert(CanMoveDownRole, "canMoveDown");
    names.insert(IdRole, "id");
    return names;
}

void TranscriptOrderListModel::refreshAll()
{
    // An empty list has no first or last index to report. No roles are named, which tells views
    // that all may have changed.
    if (!parts_.empty())
        emit dataChanged(index(0), index(int(parts_.size()) - 1));
}
