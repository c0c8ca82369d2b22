#pragma once

#include <QStyledItemDelegate>

// One person chip of the participants column: the digit, the initials, the
// name with the company under it, the calendar tag and the taken mark. A taken
// person's chip is drawn faded and stays clickable.
class ParticipantDragItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowSpacing = 4;
};
