#pragma once

#include <QStyledItemDelegate>

// Paints one selectable company row: a check circle, the name and, when the
// company has key terms, their count; tinted while selected.
class WorkshopCompanyRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
