/*
 * Paints and measures the sidebar's rows from the model's roles. A header is only text and leaves
 * paint() early; other rows are filled from both ends, the symbol from the left and the count
 * badge from the right, and the title gets what remains. sizeHint() and paint() must agree on the
 * gap before a group, and fittingWidth() repeats the horizontal spacing of paint(), so a change to
 * one needs the same change in the other.
 */
#include "views/mainwindow/SidebarDelegate.h"

#include "presentation/SidebarModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
SidebarModel::RowKind kindOf(const QModelIndex& index)
{
    return index.data(SidebarModel::KindRole).value<SidebarModel::RowKind>();
}
}

// Leaves 8 pixels on each side of the number and 2 above and below.
QSize SidebarDelegate::badgeSize(const QString& text)
{
    const QFontMetrics fm(Theme::font(badgeTextSize));
    return QSize(fm.horizontalAdvance(text) + 16, fm.height() + 4);
}

int SidebarDelegate::fittingWidth(const QModelIndex& index)
{
    const QString title = index.data(Qt::DisplayRole).toString();
    if (kindOf(index) == SidebarModel::RowKind::header)
        return 2 * inset + 8 + QFontMetrics(Theme::font(headerTextSize, QFont::DemiBold)).horizontalAdvance(title);
    // Adds up the spacing paint() uses: 36 pixels before the title and 14 after it, so a title 100
    // wide needs 150.
    int width = 2 * inset + 6 + symbolSize + 6 + QFontMetrics(Theme::font(textSize)).horizontalAdvance(title) + 6;
    if (index.data(SidebarModel::CountRole).isValid())
        width += badgeSize(QStringLiteral("00000")).width() + 6;
    return width;
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    if (kindOf(index) == SidebarModel::RowKind::header)
        return QSize(0, headerHeight);
    const int gap = index.data(SidebarModel::GroupStartRole).toBool() ? groupGap : 0;
    // Only the height carries meaning: 28 for a plain row, 40 for one that starts a group.
    return QSize(0, rowHeight + gap);
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect r = option.rect;
    const SidebarModel::RowKind kind = kindOf(index);
    const QString title = index.data(Qt::DisplayRole).toString();

    if (kind == SidebarModel::RowKind::header) {
        const QFont font = Theme::font(headerTextSize, QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        // The text sits at the bottom of the header, 4 pixels up, closer to the rows it heads.
        const QRect text = r.adjusted(inset + 8, 0, -inset, -4);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, KitPaint::fittedText(title, font, text.width()));
        // This early return needs its own restore to match the save above.
        painter->restore();
        return;
    }

    if (index.data(SidebarModel::GroupStartRole).toBool())
        r.setTop(r.top() + groupGap);
    const QRectF pill = QRectF(r).adjusted(inset, 1, -inset, -1);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // Selection wins over hovering, and a section row does not react to the mouse at all.
    if (selected || (hovered && kind == SidebarModel::RowKind::command)) {
        QPainterPath path;
        path.addRoundedRect(pill, 6, 6);
        const QColor fill = selected ? Theme::withOpacity(Color::briselPrimary(pal), 0.14)
                                     : Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, pal), 0.08);
        painter->fillPath(path, fill);
    }

    // A command holds no selection: the keyboard's place on it shows as the ring.
    if (kind == SidebarModel::RowKind::command && (option.state & QStyle::State_HasFocus) && option.widget)
        KitPaint::keyboardFocusRing(*painter, *option.widget, pill, 6);

    // From here x marks the next free place from the left and right the one from the right; both
    // move inwards as parts are drawn.
    int x = int(pill.left()) + 6;
    const QString symbol = index.data(SidebarModel::SymbolRole).toString();
    const QColor symbolColor = kind == SidebarModel::RowKind::command ? Theme::color(Theme::Role::label, pal)
        : selected                                                    ? Color::briselPrimary(pal)
                                                                      : Theme::color(Theme::Role::secondaryLabel, pal);
    // For an even height QRect::center() lies one pixel above the middle. A row from 0 to 27 gives
    // 13, so the + 1 makes it 14 and the symbol covers 6 to 22.
    SymbolIcon::paint(painter, QRectF(x, r.center().y() + 1 - symbolSize / 2.0, symbolSize, symbolSize), symbol, symbolColor);
    x += symbolSize + 6;

    int right = int(pill.right()) - 6;
    const QVariant count = index.data(SidebarModel::CountRole);
    // Validity decides, not the value: a count of 0 still gets its badge, while a row without a
    // count leaves the room to its title.
    if (count.isValid()) {
        const QString number = QString::number(count.toLongLong());
        const QSize badge = badgeSize(number);
        const QRectF box(right - badge.width(), r.center().y() + 1 - badge.height() / 2.0, badge.width(), badge.height());
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        painter->fillPath(path, Theme::color(Theme::Role::separator, pal));
        painter->setFont(Theme::font(badgeTextSize));
        painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        painter->drawText(box, Qt::AlignCenter, number);
        right = int(box.left()) - 6;
    }

    const QFont font = Theme::font(textSize);
    painter->setFont(font);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    // A wide badge in a narrow column can push right below x; the width then becomes 0 instead of
    // negative.
    const QRect text(x, r.top(), std::max(0, right - x), r.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(title, font, text.width()));
    painter->restore();
}
