/*
 * Draws a person's name and role on one line, where the name takes the width it needs first and
 * the role gets the rest.
 */
#include "views/companies/CompanyPersonRowDelegate.h"

#include "presentation/companies/CompanyPeopleModel.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>

// The 12 is the 6 pixels paint() leaves free above and below the text. Width 0 asks for no
// particular width.
QSize CompanyPersonRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(0, 12 + QFontMetrics(Theme::font(13)).height());
}

void CompanyPersonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    painter->save();
    const QRect r = option.rect.adjusted(16, 6, -16, -6);
    const QFont nameFont = Theme::font(13);
    const QFont roleFont = Theme::font(11);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString role = index.data(CompanyPeopleModel::RoleTextRole).toString();
    const int nameWidth = std::min(QFontMetrics(nameFont).horizontalAdvance(name), r.width());
    painter->setFont(nameFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(r.left(), r.top(), nameWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(name, nameFont, nameWidth));
    if (!role.isEmpty()) {
        // With r starting at 16 and 200 wide, a name of 150 puts the role at 174, after a gap of
        // 8, and leaves it 215 - 174 = 41 pixels.
        const int left = r.left() + nameWidth + 8;
        const int width = r.right() - left;
        painter->setFont(roleFont);
        painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        painter->drawText(QRect(left, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(role, roleFont, width));
    }
    painter->restore();
}
