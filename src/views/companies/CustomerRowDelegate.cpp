/*
 * Paints a company as two lines, the name above its counts, over a rounded highlight. sizeHint and
 * paint use the same fonts, inset and gap of 2, so a change to the layout has to be made in both.
 */
#include "views/companies/CustomerRowDelegate.h"

#include "presentation/companies/CustomerDirectoryModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QFont nameFont() { return Theme::font(13, QFont::Medium); }
QFont countsFont() { return Theme::font(11); }
constexpr int kVerticalInset = 3 + 6;
}

// Fonts 16 and 14 high would give 2 * 9 + 16 + 2 + 14 = 50. The width of 0 leaves the width to the
// list.
QSize CustomerRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(0, 2 * kVerticalInset + QFontMetrics(nameFont()).height() + 2 + QFontMetrics(countsFont()).height());
}

void CustomerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    // The painter is shared with the other rows, so its state is put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    // Selection wins over hover when both are set.
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 6, 6);
        painter->fillPath(path, option.state & QStyle::State_Selected
                ? Theme::withOpacity(Color::briselPrimary(pal), 0.18)
                : Theme::withOpacity(Theme::color(Theme::Role::separator, pal), 0.3));
    }
    // For a row 300 wide at x 0, r runs from 8 to 291, so the text starts at 18 and gets 291 - 18
    // - 10 = 263.
    const int left = r.left() + 10;
    const int width = r.right() - left - 10;
    const int nameHeight = QFontMetrics(nameFont()).height();
    const int top = r.top() + kVerticalInset;
    painter->setFont(nameFont());
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), nameFont(), width));
    painter->setFont(countsFont());
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(left, top + nameHeight + 2, width, QFontMetrics(countsFont()).height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(CustomerDirectoryModel::CountsRole).toString(), countsFont(), width));
    painter->restore();
}
