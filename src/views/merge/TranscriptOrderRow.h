#pragma once

#include "views/merge/MergeRowControls.h"

#include <QStyledItemDelegate>

#include <functional>

// One part of the transcript merge's order list: its position, title, length
// and where it starts in the merged transcript, with move and remove buttons.
class TranscriptOrderRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(int row, MergeRowControls::Action action)>;

    explicit TranscriptOrderRow(ActionHandler onAction, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static MergeRowControls::Geometry geometry(const QRect& row) { return MergeRowControls::layout(row, 0); }

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    ActionHandler onAction_;
};
