#pragma once

#include "views/merge/MergeRowControls.h"

#include <QStyledItemDelegate>

#include <functional>

// One input file of the audio merge list: its position, name and extension,
// its length and the move and remove buttons. Rows keep no state; a click on
// a button reports the row and the action.
class AudioFileRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(int row, MergeRowControls::Action action)>;

    explicit AudioFileRow(ActionHandler onAction, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row's parts, for painting and for hit-testing clicks.
    static MergeRowControls::Geometry geometry(const QRect& row, const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    ActionHandler onAction_;
};
