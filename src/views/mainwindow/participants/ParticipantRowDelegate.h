#pragma once

#include <QStyledItemDelegate>

// Paints the rows of the participants list: the group headers and, for a
// person, the avatar with initials, the name and the line of main company,
// further-company count and usage count.
class ParticipantRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int rowHeight = 44;
    static constexpr int headerHeight = 28;

    // The secondary line: company, "+N", "· N×", each only when present.
    static QStringList detailParts(const QString& company, int additionalCount, qint64 usageCount);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
