#pragma once

#include "views/merge/MergeRowControls.h"

#include <QStyledItemDelegate>

#include <functional>

// What the rows of both merge lists do alike: the position at the left, the
// move and remove buttons at the right and the divider are painted around
// the row's own texts, and a click on a button reports the row and the
// action. Rows keep no state.
class MergeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ActionHandler = std::function<void(int row, MergeRowControls::Action action)>;
    // Where the list's model keeps what the shared parts show.
    struct RowRoles {
        int position;
        int canMoveUp;
        int canMoveDown;
    };

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;

protected:
    MergeRowDelegate(RowRoles roles, ActionHandler onAction, QObject* parent);

    // The row's parts, for painting and for hit-testing clicks.
    virtual MergeRowControls::Geometry rowGeometry(const QRect& row, const QModelIndex& index) const = 0;
    // The row's own texts, between the position and the buttons.
    virtual void paintContent(QPainter* painter, const MergeRowControls::Geometry& g, const QModelIndex& index,
        const QPalette& palette) const = 0;
    // A row as tall as its text column, the margins and the remove button ask.
    static QSize rowSize(int columnHeight);

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    RowRoles roles_;
    ActionHandler onAction_;
};
