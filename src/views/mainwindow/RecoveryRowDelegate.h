#pragma once

#include <QStyledItemDelegate>

#include <functional>

// One unsaved recording of the recovery banner: the warning symbol, the
// title and the line of duration, date and size, and at the trailing edge
// "Verwerfen" and "Wiederherstellen" drawn as the kit's buttons.
class RecoveryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Action { discard, recover };
    using OnAction = std::function<void(int row, Action action)>;

    explicit RecoveryRowDelegate(OnAction onAction, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where a row's button sits inside the row `rect`.
    static QRect buttonRect(const QRect& rect, Action action);
    static int rowHeight();

private:
    OnAction onAction_;
};
