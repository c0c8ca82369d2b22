/*
 * Shows rows of differing heights and moves the scroll bar so that a chosen row lands in the
 * centre. The row delegate measures the rows, so this view tells it the usable width on a resize
 * and has it drop its cached heights on a model reset or a text change. A scroll first settles the
 * pending layout, waits in short steps for a row that has no place yet, then jumps or eases to the
 * position Qt works out.
 */
#include "views/mainwindow/transcription/UtteranceListView.h"

#include "presentation/TranscriptRowModel.h"
#include "views/mainwindow/transcription/UtteranceRowDelegate.h"

#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

UtteranceListView::UtteranceListView(QWidget* parent)
    : QListView(parent)
    , scroll_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("utteranceList"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    // A long workshop shows its first rows at once and lays out the rest
    // between events, instead of measuring every row before the first paint.
    setLayoutMode(QListView::Batched);
    setBatchSize(batchSize);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The list puts 4 px of its own spacing before the first row, so the top margin is 24 - 4 = 20
    // px and the row starts at 24.
    setViewportMargins(margin, margin - rowSpacing / 2, margin, margin - rowSpacing / 2);
    setSpacing(rowSpacing / 2);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    scroll_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { verticalScrollBar()->setValue(v.toInt()); });
}

void UtteranceListView::setRowDelegate(UtteranceRowDelegate* delegate)
{
    delegate_ = delegate;
    setItemDelegate(delegate);
    syncRowWidth();
}

void UtteranceListView::syncRowWidth()
{
    if (delegate_)
        delegate_->setRowWidth(viewport()->width() - 2 * spacing());
}

void UtteranceListView::resizeEvent(QResizeEvent* event)
{
    // The delegate learns the width first, so heights measured in the relayout fit it.
    syncRowWidth();
    QListView::resizeEvent(event);
}

void UtteranceListView::reset()
{
    if (delegate_)
        delegate_->forgetHeights();
    QListView::reset();
}

void UtteranceListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A corrected text may take another number of lines.
    if (roles.isEmpty() || roles.contains(TranscriptRowModel::TextRole)) {
        if (delegate_)
            delegate_->forgetHeights();
        scheduleDelayedItemsLayout();
    }
}

void UtteranceListView::scrollToRow(int row, int animationMs) { scrollToRow(row, animationMs, 0); }

void UtteranceListView::scrollToRow(int row, int animationMs, int attempt)
{
    if (!model() || row < 0 || row >= model()->rowCount())
        return;
    executeDelayedItemsLayout();
    // A running animation would keep writing its old course to the scroll bar.
    scroll_->stop();
    // A row the batched layout has not reached yet is scrolled to once it has.
    if (!rectForIndex(model()->index(row, 0)).isValid()) {
        // Up to 120 further tries 16 ms apart, so about two seconds, before the request is
        // dropped.
        if (attempt < layoutRetries)
            QTimer::singleShot(layoutRetryMs, this, [this, row, animationMs, attempt] { scrollToRow(row, animationMs, attempt + 1); });
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int from = bar->value();
    // The jump lets Qt find the centred position within the bar's range; the bar then goes back so
    // the animation can start from where it was.
    scrollTo(model()->index(row, 0), QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    if (animationMs <= 0 || from == to)
        return;
    bar->setValue(from);
    scroll_->setDuration(animationMs);
    scroll_->setStartValue(from);
    scroll_->setEndValue(to);
    scroll_->start();
}

