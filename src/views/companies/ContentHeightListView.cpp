/*
 * Turns the view's own scrolling off and pins its height to the content, recomputed when a model
 * is set and whenever that model reports a reset, inserted or removed rows, or a new layout.
 */
#include "views/companies/ContentHeightListView.h"

ContentHeightListView::ContentHeightListView(QWidget* parent)
    : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(true);
    setMouseTracking(true);
    // The page behind shows through; a style sheet here would also replace
    // the palette the row delegates read their colours from.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void ContentHeightListView::setModel(QAbstractItemModel* model)
{
    QListView::setModel(model);
    connect(model, &QAbstractItemModel::modelReset, this, &ContentHeightListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ContentHeightListView::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ContentHeightListView::fitHeight);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ContentHeightListView::fitHeight);
    fitHeight();
}

// Row 0 is measured for all rows, which the uniform item sizes allow. Five rows of 40 with a
// spacing of 2 give 5 * (40 + 4) = 220; without a model or rows only the frame is left.
void ContentHeightListView::fitHeight()
{
    const int rows = model() ? model()->rowCount() : 0;
    const int rowHeight = rows > 0 ? sizeHintForRow(0) : 0;
    setFixedHeight(rows * (rowHeight + 2 * spacing()) + 2 * frameWidth());
}
