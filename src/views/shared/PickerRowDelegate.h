#pragma once

#include <QStyledItemDelegate>

class QAbstractItemModel;
class QListView;

// One row of a picker's suggestion list: the display text at the left and a
// "plus.circle" at the right, a soft highlight under the mouse and a tinted,
// outlined one on the row the keyboard is on.
class PickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PickerRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A frameless, transparent list of `model` painted by this delegate.
    static QListView* makeList(QAbstractItemModel* model, QWidget* parent);

    static constexpr int rowHeight = 30;
    static constexpr int fontSize = 13;
};
