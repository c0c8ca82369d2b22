#pragma once

#include <QStyledItemDelegate>

// One finished transcription offered for the merge: the selection mark, the
// title and below it the meeting date, the length, the first company as a
// badge and the number of speakers. The whole row is the toggle (the list's
// click), so the row itself handles no events.
class TranscriptSelectionRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
