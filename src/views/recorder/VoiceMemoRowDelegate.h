#pragma once

#include <QStyledItemDelegate>

// One recording of the Voice Memos picker: check box, microphone, name, the
// line of date, time and size, and the duration at the trailing edge.
class VoiceMemoRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Clicks are the view's (the whole row toggles); the delegate edits nothing.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override { return false; }

    static constexpr int rowHeight = 46;
};
