#include "views/shared/FlowLayout.h"

#include <QWidget>

#include <cmath>

namespace {
// An item wider than the row gets the row's width, never less than its own
// minimum: a chip with a long text shortens it rather than widening the page
// it stands in (which would scroll sideways and cut off its left side).
QList<QSizeF> fittedTo(QList<QSizeF> sizes, const QList<QLayoutItem*>& items, qreal width)
{
    for (qsizetype i = 0; i < sizes.size(); ++i)
        if (sizes[i].width() > width)
            sizes[i].setWidth(qMax(width, qreal(items.at(i)->minimumSize().width())));
    return sizes;
}
}

FlowLayout::FlowResult::FlowResult(qreal maxWidth, const QList<QSizeF>& subviewSizes, qreal spacing)
{
    qreal x = 0, y = 0, rowHeight = 0;
    positions.reserve(subviewSizes.size());
    for (const QSizeF& s : subviewSizes) {
        // The first item of a row never wraps, so no row is ever empty.
        if (x > 0 && x + s.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        positions.append(QPointF(x, y));
        rowHeight = qMax(rowHeight, s.height());
        x += s.width() + spacing;
    }
    size = QSizeF(maxWidth, y + rowHeight);
}

FlowLayout::FlowLayout(qreal spacing, QWidget* parent)
    : QLayout(parent)
    , spacing_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    sizes.reserve(items_.size());
    for (QLayoutItem* item : items_)
        sizes.append(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return sizes;
}

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> proposedWidth) const
{
    return FlowResult(proposedWidth.value_or(0), itemSizes(), spacing_).size;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const qreal inner = qMax(0, width - m.left() - m.right());
    return int(std::ceil(FlowResult(inner, fittedTo(itemSizes(), items_, inner), spacing_).size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    // Qt asks for a preferred size without a width: all items in one row. The
    // height for the width actually given comes from heightForWidth().
    const QMargins m = contentsMargins();
    qreal width = 0, height = 0;
    const QList<QSizeF> sizes = itemSizes();
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        width += sizes[i].width() + (i > 0 ? spacing_ : 0);
        height = qMax(height, sizes[i].height());
    }
    return QSize(int(std::ceil(width)) + m.left() + m.right(), int(std::ceil(height)) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // Narrow enough for the widest item at its minimum (a chip's shortened
    // text); below that items run past the right edge rather than being
    // squeezed. The height for a given width comes from heightForWidth(), so
    // the minimum only asks for one row.
    const QMargins m = contentsMargins();
    qreal width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        width = qMax(width, qreal(item->minimumSize().width()));
        height = qMax(height, qreal(item->sizeHint().height()));
    }
    return QSize(int(std::ceil(width)) + m.left() + m.right(), int(std::ceil(height)) + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QList<QSizeF> sizes = fittedTo(itemSizes(), items_, inner.width());
    const FlowResult result(inner.width(), sizes, spacing_);
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const QPointF pos = result.positions.at(i);
        items_[i]->setGeometry(QRect(QPoint(inner.left() + qRound(pos.x()), inner.top() + qRound(pos.y())),
            QSize(qRound(sizes.at(i).width()), items_[i]->sizeHint().height())));
    }
}
