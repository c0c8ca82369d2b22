#pragma once

#include <QStyledItemDelegate>

// Rows of the meeting menu: a red dot before a meeting that runs right now.
class MeetingMenuDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The tooltip is a meeting's title from a calendar: shown literally.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
