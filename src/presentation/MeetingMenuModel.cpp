/*
 * Presents the calendar's meetings as a menu with a fixed first row for no meeting. Rows are
 * therefore one ahead of the stored list: meeting 0 sits in row 1, and three meetings make four
 * rows. Each rebuild also stores a running mark per meeting, at the same position as the meeting.
 */
#include "presentation/MeetingMenuModel.h"

#include "localization/LocalizationService.h"
#include "presentation/CalendarPickerViewModel.h"

MeetingMenuModel::MeetingMenuModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void MeetingMenuModel::setMeetings(const QList<Meeting>& meetings, const QDateTime& now)
{
    beginResetModel();
    meetings_ = meetings;
    // Both lists change within the same reset, because data() reads them with one shared position.
    running_.clear();
    for (const Meeting& m : meetings_)
        running_ << CalendarPickerViewModel::isRunning(m, now);
    endResetModel();
}

std::optional<Meeting> MeetingMenuModel::meetingAt(int row) const
{
    // Row 0 and rows outside the list both give no value, so callers cannot tell them apart by the
    // result.
    if (row < 1 || row > meetings_.size())
        return std::nullopt;
    return meetings_.at(row - 1);
}

int MeetingMenuModel::rowOf(const std::optional<Meeting>& meeting) const
{
    if (!meeting)
        return 0;
    // The shift turns a hit at position 2 into row 3; a miss must stay -1, as adding 1 would point
    // it at the row for no meeting.
    const int i = meetings_.indexOf(*meeting);
    return i < 0 ? -1 : i + 1;
}

int MeetingMenuModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(meetings_.size()) + 1;
}

QVariant MeetingMenuModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    if (row == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return localized("Kein Meeting");
        case RunningRole:
            return false;
        // This row has no tooltip and no meeting id, so both come back as invalid values.
        default:
            return {};
        }
    }
    const Meeting& m = meetings_.at(row - 1);
    switch (role) {
    case Qt::DisplayRole:
        return CalendarPickerViewModel::entryText(m);
    case Qt::ToolTipRole:
        return m.title();
    case RunningRole:
        return running_.at(row - 1);
    case MeetingIdRole:
        return m.id();
    default:
        return {};
    }
}

QHash<int, QByteArray> MeetingMenuModel::roleNames() const
{
    // Starts from the base names, so the standard roles keep theirs next to the two added here.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(RunningRole, "running");
    names.insert(MeetingIdRole, "meetingId");
    return names;
}
