#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemModel;
class QListView;

// One row of a picker's suggestion list: the display text at the left and a
// "plus.circle" at the right, a soft highlight under the mouse and a tinted,
// outlined one on the row the keyboard is on, or that Return in the search
// field would take.
class PickerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PickerRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Which row Return in the picker's field would take, drawn as the row the
    // keyboard is on.
    void setTakenOnReturn(std::function<bool(const QModelIndex&)> takenOnReturn) { takenOnReturn_ = std::move(takenOnReturn); }

    // A frameless, transparent list of `model` painted by this delegate.
    static QListView* makeList(QAbstractItemModel* model, QWidget* parent);

    static constexpr int rowHeight = 30;
    static constexpr int fontSize = 13;

private:
    std::function<bool(const QModelIndex&)> takenOnReturn_;
};
