/*
 * Lays widgets out in rows that are filled from the last item backwards, then aligns each row to
 * the right or the centre. The static rows method decides the breaks from plain widths, and
 * arrange feeds it the size hints of the shown items and turns the indexes back into items.
 * heightForWidth and setGeometry both go through arrange, so the height reported for a width fits
 * the rows later placed in it. The layout owns its items until takeAt hands them out.
 */
#include "views/mainwindow/transcription/ActionRowLayout.h"

#include <QWidget>

#include <algorithm>

ActionRowLayout::ActionRowLayout(int spacing, Qt::Alignment alignment, QWidget* parent)
    : QLayout(parent)
    , alignment_(alignment)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

ActionRowLayout::~ActionRowLayout()
{
    // Deletes the layout items, not the widgets they stand for, which belong to their parent
    // widget. takeAt returns null once the list is empty and so ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

// Widths 100, 80, 60 with maxWidth 160 and spacing 8: 60 and 80 need 148 and share a row, adding
// 100 would need 256, so the result is {0}, {1, 2}.
QList<QList<int>> ActionRowLayout::rows(const QList<int>& widths, int maxWidth, int spacing)
{
    QList<QList<int>> rows;
    QList<int> row;
    int used = 0;
    for (int i = int(widths.size()) - 1; i >= 0; --i) {
        const int needed = row.isEmpty() ? widths[i] : used + spacing + widths[i];
        // The first item of a row is taken whatever its width; without the isEmpty test one that
        // is too wide would push an empty row in front of it.
        if (!row.isEmpty() && needed > maxWidth) {
            rows.prepend(row);
            row.clear();
            used = widths[i];
        } else {
            used = needed;
        }
        row.prepend(i);
    }
    if (!row.isEmpty())
        rows.prepend(row);
    return rows;
}

void ActionRowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

QLayoutItem* ActionRowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range must
    // give null.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ActionRowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

QList<QLayoutItem*> ActionRowLayout::shownItems() const
{
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty())
            shown.append(item);
    return shown;
}

QList<QList<QLayoutItem*>> ActionRowLayout::arrange(int width, QList<int>* heights) const
{
    const QList<QLayoutItem*> shown = shownItems();
    QList<int> widths;
    for (QLayoutItem* item : shown)
        widths.append(item->sizeHint().width());
    QList<QList<QLayoutItem*>> result;
    for (const QList<int>& row : rows(widths, width, spacing())) {
        QList<QLayoutItem*> items;
        int height = 0;
        for (int i : row) {
            // The indexes count the shown items, not items_, and the two differ as soon as
            // something is hidden.
            items.append(shown[i]);
            height = std::max(height, shown[i]->sizeHint().height());
        }
        result.append(items);
        // Heights are appended without clearing, so callers pass an empty list, or null when they
        // need none.
        if (heights)
            heights->append(height);
    }
    return result;
}

int ActionRowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    QList<int> heights;
    arrange(std::max(0, width - m.left() - m.right()), &heights);
    int total = 0;
    for (int h : heights)
        total += h;
    // Spacing goes between rows, not after the last: two rows of 32 with spacing 8 make 72 before
    // margins.
    if (heights.size() > 1)
        total += spacing() * int(heights.size() - 1);
    return total + m.top() + m.bottom();
}

QSize ActionRowLayout::sizeHint() const
{
    // Without a width: everything in one row.
    const QMargins m = contentsMargins();
    int width = 0, height = 0;
    const QList<QLayoutItem*> shown = shownItems();
    for (QLayoutItem* item : shown) {
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    if (shown.size() > 1)
        width += spacing() * int(shown.size() - 1);
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize ActionRowLayout::minimumSize() const
{
    // As narrow as the widest item: below the row width the rows break.
    const QMargins m = contentsMargins();
    int width = 0, height = 0;
    for (QLayoutItem* item : shownItems()) {
        width = std::max(width, item->sizeHint().width());
        height = std::max(height, item->sizeHint().height());
    }
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void ActionRowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    QList<int> heights;
    const QList<QList<QLayoutItem*>> rows = arrange(inner.width(), &heights);
    int y = inner.top();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        int rowWidth = spacing() * int(rows[r].size() - 1);
        for (QLayoutItem* item : rows[r])
            rowWidth += item->sizeHint().width();
        const int free = inner.width() - rowWidth;
        // With 300 inside and a row of 148, 152 are free: a centred row starts 76 in, a
        // right-aligned one 152 in.
        int x = inner.left() + (alignment_ & Qt::AlignHCenter ? free / 2 : free);
        for (QLayoutItem* item : rows[r]) {
            const QSize size = item->sizeHint();
            item->setGeometry(QRect(QPoint(x, y + (heights[r] - size.height()) / 2), size));
            x += size.width() + spacing();
        }
        y += heights[r] + spacing();
    }
}
