#pragma once

#include "models/Meeting.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>

#include <optional>

// The entries of the meeting menu: "Kein Meeting" first, then one row per
// meeting in the calendar's order. Whether a meeting runs is judged when the
// list is rebuilt, not by a timer.
class MeetingMenuModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RunningRole = Qt::UserRole + 1, MeetingIdRole };

    explicit MeetingMenuModel(QObject* parent = nullptr);

    void setMeetings(const QList<Meeting>& meetings, const QDateTime& now);
    // Row 0 is "no meeting".
    std::optional<Meeting> meetingAt(int row) const;
    // The row of the entry equal to `meeting` in every field; -1 when the
    // meeting is not listed (it ended and dropped out of the list).
    int rowOf(const std::optional<Meeting>& meeting) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Meeting> meetings_;
    QList<bool> running_;
};
