/*
 * Draws one audio file as a name above its extension, with the length to the right. The geometry
 * is computed from the row and the length text by one static function, so painting and hit-testing
 * can share it.
 */
#include "views/merge/AudioFileRow.h"

#include "presentation/merge/AudioFileListModel.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>

using Roles = AudioFileListModel::Roles;

AudioFileRow::AudioFileRow(ActionHandler onAction, QObject* parent)
    : MergeRowDelegate({Roles::PositionRole, Roles::CanMoveUpRole, Roles::CanMoveDownRole}, std::move(onAction), parent)
{
}

QSize AudioFileRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Must add up as paintContent stacks it: name line, 2 px, extension line.
    const int column = QFontMetrics(Theme::font(13, QFont::Medium)).height() + 2 + QFontMetrics(Theme::font(10)).height();
    return rowSize(column);
}

MergeRowControls::Geometry AudioFileRow::geometry(const QRect& row, const QModelIndex& index)
{
    const QString length = index.data(Roles::DurationTextRole).toString();
    // Measured in the font that paintContent draws the length with, so the column fits the text;
    // the extra pixel leaves a little room.
    return MergeRowControls::layout(row, QFontMetrics(MergeRowControls::monospaced(13)).horizontalAdvance(length) + 1);
}

void AudioFileRow::paintContent(
    QPainter* painter, const MergeRowControls::Geometry& g, const QModelIndex& index, const QPalette& pal) const
{
    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont extFont = Theme::font(10);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int extHeight = QFontMetrics(extFont).height();
    // Centres name, gap and extension as one block around the middle of the content area.
    const int top = g.content.center().y() - (nameHeight + 2 + extHeight) / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(g.content.left(), top, g.content.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Roles::BaseNameRole).toString(), nameFont, g.content.width()));
    painter->setFont(extFont);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(g.content.left(), top + nameHeight + 2, g.content.width(), extHeight),
        Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Roles::ExtensionRole).toString(), extFont, g.content.width()));

    // The pen still has the secondary colour of the extension, so the length is drawn in it too.
    painter->setFont(MergeRowControls::monospaced(13));
    painter->drawText(g.trailing, Qt::AlignRight | Qt::AlignVCenter, index.data(Roles::DurationTextRole).toString());
}
