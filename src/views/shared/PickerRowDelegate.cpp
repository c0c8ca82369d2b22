/*
 * Draws the rows of a picker's suggestion list and builds the view that shows them. makeList joins
 * the model, the view and a delegate; the view then takes the row size from sizeHint and has paint
 * draw the rows. The row to outline is known from the view's focus state or from takenOnReturn_,
 * asked anew at each paint, so a changed answer shows only after a repaint.
 */
#include "views/shared/PickerRowDelegate.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>

PickerRowDelegate::PickerRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QListView* PickerRowDelegate::makeList(QAbstractItemModel* model, QWidget* parent)
{
    // `parent` owns the view and the view owns the delegate, but setModel takes no ownership: the
    // model's lifetime stays with the caller.
    auto* list = new QListView(parent);
    list->setModel(model);
    list->setItemDelegate(new PickerRowDelegate(list));
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(true);
    list->viewport()->setAutoFillBackground(false);
    // Transparent through the palette: a style sheet's transparent background
    // reaches the delegate as a black window colour, which the kit reads as
    // the dark appearance (pale rows in the light one).
    QPalette palette = list->palette();
    palette.setBrush(QPalette::Base, Qt::transparent);
    list->setPalette(palette);
    return list;
}

void PickerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(0, 1, 0, -1);
    // Tested before the hover, so a row that is both keeps its outline. The function may be unset,
    // and calling an empty std::function throws.
    if ((option.state & QStyle::State_HasFocus) || (takenOnReturn_ && takenOnReturn_(index))) {
        // The row the keyboard is on: Return or Space takes it.
        const QColor primary = Color::briselPrimary(option.palette);
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        painter->fillPath(path, Theme::withOpacity(primary, 0.14));
        KitPaint::innerOutline(*painter, r, 6, primary);
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath path;
        path.addRoundedRect(r, 6, 6);
        painter->fillPath(path, Theme::withOpacity(Theme::color(Theme::Role::separator, option.palette), 0.35));
    }
    const QFont font = Theme::font(fontSize);
    const int symbol = 14;
    // The right side gives up 10 + 14 + 8 = 32 px to margin, symbol and gap: a 200 px row leaves
    // 158 px for the text.
    const QRect textRect = option.rect.adjusted(10, 0, -(10 + symbol + 8), 0);
    painter->setFont(font);
    painter->setPen(Theme::color(Theme::Role::label, option.palette));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), font, textRect.width()));
    const QRectF icon(option.rect.right() - 10 - symbol, option.rect.center().y() - symbol / 2.0, symbol, symbol);
    SymbolIcon::paint(painter, icon, QStringLiteral("plus.circle"), Theme::color(Theme::Role::secondaryLabel, option.palette));
    painter->restore();
}

QSize PickerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The same for every index, as the list's uniform item sizes require.
    return QSize(120, rowHeight);
}
