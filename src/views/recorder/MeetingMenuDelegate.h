#pragma once

#include <QStyledItemDelegate>

// Rows of the meeting menu: a red dot before a meeting that runs right now.
class MeetingMenuDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
