#pragma once

#include "views/merge/MergeRowDelegate.h"

// One part of the transcript merge's order list: its position, title, length
// and where it starts in the merged transcript, with move and remove buttons.
class TranscriptOrderRow : public MergeRowDelegate {
    Q_OBJECT
public:
    explicit TranscriptOrderRow(ActionHandler onAction, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static MergeRowControls::Geometry geometry(const QRect& row) { return MergeRowControls::layout(row, 0); }

protected:
    MergeRowControls::Geometry rowGeometry(const QRect& row, const QModelIndex&) const override { return geometry(row); }
    void paintContent(QPainter* painter, const MergeRowControls::Geometry& g, const QModelIndex& index,
        const QPalette& pal) const override;
};
