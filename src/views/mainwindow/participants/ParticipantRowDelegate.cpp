/*
 * Draws the rows of the participants list straight from the model's roles, with no widget per row.
 * The view asks sizeHint for a height and later hands paint a rectangle; both branch on
 * IsHeaderRole, so the same rows must count as headers in both. For a person, paint takes the
 * second line from detailParts, and an empty result also moves the name to the vertical middle.
 */
#include "views/mainwindow/participants/ParticipantRowDelegate.h"

#include "presentation/ParticipantDirectoryModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

// Leaves absent parts out rather than adding empty strings, so the join in paint makes no stray
// gaps. An empty company with 2 further companies and 5 uses gives "+2" and "· 5×"; all three
// absent gives an empty list.
QStringList ParticipantRowDelegate::detailParts(const QString& company, int additionalCount, qint64 usageCount)
{
    QStringList parts;
    if (!company.isEmpty())
        parts << company;
    if (additionalCount > 0)
        parts << QStringLiteral("+%1").arg(additionalCount);
    if (usageCount >= 1)
        parts << QStringLiteral("· %1×").arg(usageCount);
    return parts;
}

QSize ParticipantRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    // The width of 0 asks for no horizontal room; paint shortens the texts to the rectangle it
    // gets.
    return QSize(0, index.data(ParticipantDirectoryModel::IsHeaderRole).toBool() ? headerHeight : rowHeight);
}

void ParticipantRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);

    if (index.data(ParticipantDirectoryModel::IsHeaderRole).toBool()) {
        const QFont font = Theme::font(11, QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        const QRect text = r.adjusted(4, 0, -4, -4);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
            KitPaint::fittedText(index.data(ParticipantDirectoryModel::TitleRole).toString(), font, text.width()));
        // The early return needs its own restore to match the save above, or this font and pen
        // would carry over into whatever is painted next.
        painter->restore();
        return;
    }

    const QColor primary = Color::briselPrimary(pal);
    // Selection is tested first, so a selected row keeps its tint while the pointer is over it.
    if (option.state & QStyle::State_Selected) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 6, 6);
        painter->fillPath(path, Theme::withOpacity(primary, 0.18));
    } else if (option.state & QStyle::State_MouseOver) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0, 1, 0, -1), 6, 6);
        painter->fillPath(path, Theme::withOpacity(Theme::color(Theme::Role::separator, pal), 0.3));
    }

    // QRect::center rounds down for an even height, hence the +1. In a row of 44 the centre is at
    // 21, so the circle runs from 7 to 37 with 7 free above and below.
    const QRectF avatar(r.left() + 6, r.center().y() - 15 + 1, 30, 30);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::withOpacity(primary, 0.1));
    painter->drawEllipse(avatar);
    painter->setFont(Theme::font(11, QFont::Medium));
    painter->setPen(primary);
    painter->drawText(avatar, Qt::AlignCenter, index.data(ParticipantDirectoryModel::InitialsRole).toString());

    const int textLeft = int(avatar.right()) + 10;
    const int width = r.right() - textLeft - 6;
    const QStringList parts = detailParts(index.data(ParticipantDirectoryModel::CompanyRole).toString(),
        index.data(ParticipantDirectoryModel::AdditionalCountRole).toInt(),
        index.data(ParticipantDirectoryModel::UsageCountRole).toLongLong());
    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont detailFont = Theme::font(11);
    const int nameHeight = QFontMetrics(nameFont).height();
    // The 2 is the gap between the lines. It counts towards the centred block here and is taken
    // off again where the detail line is drawn.
    const int detailHeight = parts.isEmpty() ? 0 : QFontMetrics(detailFont).height() + 2;
    const int top = r.center().y() + 1 - (nameHeight + detailHeight) / 2;

    painter->setFont(nameFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(textLeft, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), nameFont, width));
    if (!parts.isEmpty()) {
        painter->setFont(detailFont);
        painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        painter->drawText(QRect(textLeft, top + nameHeight + 2, width, detailHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(parts.join(QStringLiteral("  ")), detailFont, width));
    }
    painter->restore();
}
