#pragma once

#include "views/merge/MergeRowDelegate.h"

// One input file of the audio merge list: its position, name and extension,
// its length and the move and remove buttons.
class AudioFileRow : public MergeRowDelegate {
    Q_OBJECT
public:
    explicit AudioFileRow(ActionHandler onAction, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's parts, for painting and for hit-testing clicks.
    static MergeRowControls::Geometry geometry(const QRect& row, const QModelIndex& index);

protected:
    MergeRowControls::Geometry rowGeometry(const QRect& row, const QModelIndex& index) const override
    {
        return geometry(row, index);
    }
    void paintContent(QPainter* painter, const MergeRowControls::Geometry& g, const QModelIndex& index,
        const QPalette& pal) const override;
};
