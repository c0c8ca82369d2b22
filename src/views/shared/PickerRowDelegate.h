#pragma once

#include <QStyledItemDelegate>

class QAbstractItemModel;
class QListView;

// One row of a picker's suggestion list: the display text at the left and a
// "plus.circle" at the right, a soft highlight under the mouse.
class PickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PickerRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A frameless, transparent list of `model` painted by this delegate; it
    // takes no focus, so the search field keeps the keyboard.
    static QListView* makeList(QAbstractItemModel* model, QWidget* parent);

    static constexpr int rowHeight = 30;
    static constexpr int fontSize = 13;
};
