/*
 * Draws the title line and the detail line of one row in the merge's order list and tells the list
 * how high such a row is. The base class receives the roles and the action handler, and passes in
 * the content area to paint. sizeHint and paintContent work out the same text block from the same
 * two fonts, so a change of font or gap in one has to be made in the other too.
 */
#include "views/merge/TranscriptOrderRow.h"

#include "presentation/merge/TranscriptOrderListModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>

using Roles = TranscriptOrderListModel::Roles;

TranscriptOrderRow::TranscriptOrderRow(ActionHandler onAction, QObject* parent)
    : MergeRowDelegate({Roles::PositionRole, Roles::CanMoveUpRole, Roles::CanMoveDownRole}, std::move(onAction), parent)
{
}

QSize TranscriptOrderRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Title line, a gap of 2, detail line: with font heights of 16 and 14 the column is 32, from
    // which rowSize makes the row's size.
    const int column = QFontMetrics(Theme::font(13, QFont::Medium)).height() + 2
        + QFontMetrics(MergeRowControls::monospaced(11)).height();
    return rowSize(column);
}

void TranscriptOrderRow::paintContent(
    QPainter* painter, const MergeRowControls::Geometry& g, const QModelIndex& index, const QPalette& pal) const
{
    const QFont titleFont = Theme::font(13, QFont::Medium);
    const QFont detailFont = MergeRowControls::monospaced(11);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int detailHeight = QFontMetrics(detailFont).height();
    // Centres the block of both lines: with heights of 16 and 14 it starts 16 above the content's
    // centre.
    const int top = g.content.center().y() - (titleHeight + 2 + detailHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(g.content.left(), top, g.content.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Roles::TitleRole).toString(), titleFont, g.content.width()));

    const QRect detail(g.content.left(), top + titleHeight + 2, g.content.width(), detailHeight);
    const QString length = index.data(Roles::DurationTextRole).toString();
    // The length gets its measured width plus one spare pixel, capped at the line, so that the
    // offset can follow right behind it.
    const int lengthWidth = std::min(QFontMetrics(detailFont).horizontalAdvance(length) + 1, detail.width());
    painter->setFont(detailFont);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(detail.left(), detail.top(), lengthWidth, detail.height()), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(length, detailFont, lengthWidth));
    const QString offset = index.data(Roles::OffsetTextRole).toString();
    if (!offset.isEmpty()) {
        const QRect rest(detail.left() + lengthWidth + 8, detail.top(), detail.right() - lengthWidth - 8 - detail.left(),
            detail.height());
        painter->setPen(Color::briselPrimary(pal));
        painter->drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(offset, detailFont, rest.width()));
    }
}
