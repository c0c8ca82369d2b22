#pragma once

#include <QStyledItemDelegate>

// One row of a picker's suggestion list: the display text at the left and a
// "plus.circle" at the right, a soft highlight under the mouse.
class PickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PickerRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowHeight = 30;
    static constexpr int fontSize = 13;
};
