#pragma once

#include <QStyledItemDelegate>

// One company of the header's company popover: a check circle, the name and,
// for a company with key terms, their count; the whole row is the click target.
class CustomerToggleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
