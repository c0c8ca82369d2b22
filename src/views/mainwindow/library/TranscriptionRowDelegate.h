#pragma once

#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>

class AppState;

// Paints one library row: status dot, title, the line of date, length and
// companies, the processed mark, the status badge and the success glow. One
// delegate for all rows, so 5 000 meetings cost no widgets.
class TranscriptionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using GlowProvider = std::function<qreal(const QUuid& id)>;

    TranscriptionRowDelegate(AppState& appState, GlowProvider glow, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

    static constexpr int rowHeight = 50;
    static constexpr int horizontalInset = 10;

private:
    AppState& appState_;
    GlowProvider glow_;
};
