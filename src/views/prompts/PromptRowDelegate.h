#pragma once

#include <QStyledItemDelegate>

// Paints the prompt library's rows: the hand-over template row, and one row
// per prompt with its symbol, title, first line and, for a built-in prompt,
// the lock with its tooltip.
class PromptRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PromptRowDelegate(QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    static constexpr int rowHeight = 50;

private:
    static QRect trailingSymbolRect(const QRect& row);
};
