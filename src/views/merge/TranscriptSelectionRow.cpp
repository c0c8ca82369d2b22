/*
 * Paints one row of the list of transcriptions on offer: a selection mark on the left, beside it a
 * title and a detail line. The data comes from the model's roles at each paint, and nothing is
 * kept between calls. The detail line is laid out from left to right with a running x, so each
 * piece depends on what the pieces before it used up, and late pieces are dropped when the room
 * runs out.
 */
#include "views/merge/TranscriptSelectionRow.h"

#include "presentation/merge/TranscriptSelectionListModel.h"
#include "views/merge/MergeRowControls.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

using Roles = TranscriptSelectionListModel::Roles;

namespace {
constexpr int kMargin = 10;
constexpr int kSpacing = 12;
constexpr int kMark = 18;
}

QSize TranscriptSelectionRow::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The last 2 belongs to the detail line, which paint also makes 2 higher than its font.
    // Heights of 16 and 13 give a column of 33 and a row of 53; the mark's 18 counts only if the
    // text is lower.
    const int column = QFontMetrics(Theme::font(13, QFont::Medium)).height() + 2 + QFontMetrics(Theme::font(11)).height() + 2;
    return QSize(0, 2 * kMargin + std::max(column, kMark));
}

void TranscriptSelectionRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    // Pairs with the restore at the end: pen, font and antialiasing would otherwise carry over
    // into whatever is painted next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect inner = option.rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const bool selected = index.data(Roles::IsSelectedRole).toBool();
    const QRect mark(inner.left(), inner.center().y() - kMark / 2, kMark, kMark);
    SymbolIcon::paint(painter, mark, selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
        selected ? Color::briselPrimary(pal) : Theme::color(Theme::Role::separator, pal));

    // QRect::right() is the last pixel inside, hence the + 1. With the mark on 10 to 27 and inner
    // ending at 289, the column starts at 40, is 250 wide and ends at 289 as well.
    const QRect column(mark.right() + 1 + kSpacing, inner.top(), inner.right() - mark.right() - kSpacing, inner.height());
    const QFont titleFont = Theme::font(13, QFont::Medium);
    const QFont small = Theme::font(11);
    const QFont mono = MergeRowControls::monospaced(11);
    const QFont badgeFont = Theme::font(10);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int detailHeight = QFontMetrics(small).height() + 2;
    const int top = column.center().y() - (titleHeight + 2 + detailHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(column.left(), top, column.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Roles::TitleRole).toString(), titleFont, column.width()));

    // The detail row: each piece as wide as its text, 8 apart, cut at the row's end.
    int x = column.left();
    const int y = top + titleHeight + 2;
    const QColor secondary = Theme::color(Theme::Role::secondaryLabel, pal);
    // Draws one piece at x and moves x past it and the gap of 8. With 100 left, a text of 60 takes
    // 61 and x moves by 69; with no room left nothing is drawn and x stays.
    auto text = [&](const QString& s, const QFont& font, const QColor& color) {
        const int room = column.right() - x;
        if (room <= 0)
            return;
        const int w = std::min(QFontMetrics(font).horizontalAdvance(s) + 1, room);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QRect(x, y, w, detailHeight), Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(s, font, w));
        x += w + 8;
    };
    text(index.data(Roles::DateTextRole).toString(), small, secondary);
    text(index.data(Roles::DurationTextRole).toString(), mono, secondary);
    const QString company = index.data(Roles::CompanyRole).toString();
    if (!company.isEmpty() && column.right() - x > 12) {
        // The 12 is the badge's padding, 6 on either side. With 50 left and a name 80 wide the
        // text is cut to 38 and the badge fills the 50.
        const int textWidth = std::min(QFontMetrics(badgeFont).horizontalAdvance(company) + 1, column.right() - x - 12);
        const int badgeHeight = QFontMetrics(badgeFont).height() + 2;
        const QRect badge(x, y + (detailHeight - badgeHeight) / 2, textWidth + 12, badgeHeight);
        QPainterPath path;
        path.addRoundedRect(QRectF(badge), 3, 3);
        painter->fillPath(path, Theme::withOpacity(Color::briselPrimary(pal), 0.1));
        painter->setFont(badgeFont);
        painter->setPen(Color::briselPrimary(pal));
        painter->drawText(badge.adjusted(6, 1, -6, -1), Qt::AlignCenter, KitPaint::fittedText(company, badgeFont, textWidth));
        x = badge.right() + 1 + 8;
    }
    const int speakers = index.data(Roles::SpeakerCountRole).toInt();
    // Icon and gap take 13, so the limit of 14 leaves at least 2 for the number. A count of 0
    // shows neither icon nor number.
    if (speakers > 0 && column.right() - x > 14) {
        const QRect icon(x, y + (detailHeight - 10) / 2, 10, 10);
        SymbolIcon::paint(painter, icon, QStringLiteral("person.2"), secondary);
        x = icon.right() + 1 + 3;
        text(QString::number(speakers), badgeFont, secondary);
    }
    // The line separates two rows, so the last row has none. It spans the full row, not just the
    // inner area.
    if (index.row() < index.model()->rowCount() - 1) {
        painter->setPen(Theme::color(Theme::Role::separator, pal));
        painter->drawLine(option.rect.left(), option.rect.bottom(), option.rect.right(), option.rect.bottom());
    }
    painter->restore();
}
