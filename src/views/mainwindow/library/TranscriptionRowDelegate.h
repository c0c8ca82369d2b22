#pragma once

#include "presentation/library/TranscriptionStatusBadge.h"

#include <QStyledItemDelegate>
#include <QUuid>

#include <functional>
#include <optional>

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

    // The badge's width in a row whose title and badge share `available`
    // pixels: what its text needs, as far as the title leaves room; a title
    // that needs more keeps at least half, so a long progress text cannot
    // push it out of the row.
    static qreal badgeWidth(qreal natural, qreal available, qreal titleNeeds);
    // The line under the title: date, length and companies, or that the
    // companies were not read.
    static QString detailText(const QModelIndex& index, bool demoMode);

private:
    TranscriptionStatusBadge::Input badgeInput(const QModelIndex& index) const;

    AppState& appState_;
    GlowProvider glow_;
};
