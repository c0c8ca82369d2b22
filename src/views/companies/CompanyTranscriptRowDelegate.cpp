/*
 * Paints a transcript row from its outer edges inwards: background and icon, then the status dot
 * and the trailing text from the right, and last the title above the date in the space left over.
 * Hovering changes the background and swaps the duration for an action word.
 */
#include "views/companies/CompanyTranscriptRowDelegate.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"
#include "presentation/companies/CompanyTranscriptsModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

// Hovering wins over the duration. A duration of zero or less gives an empty text, and paint()
// then reserves no space for it.
QString CompanyTranscriptRowDelegate::trailingText(double duration, bool hovered)
{
    if (hovered)
        return localized("Öffnen");
    if (duration > 0)
        return DurationFormatter::hms(duration);
    return QString();
}

QSize CompanyTranscriptRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Must match the insets in paint(): 1 for the gap under the box, 20 for its padding of 10
    // above and below, and 2 between the two lines.
    return QSize(0, 1 + 20 + QFontMetrics(Theme::font(13)).height() + 2 + QFontMetrics(Theme::font(11)).height());
}

void CompanyTranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box = option.rect.adjusted(12, 0, -12, -1);
    const QColor primary = Color::briselPrimary(pal);
    QPainterPath path;
    path.addRoundedRect(QRectF(box), 6, 6);
    painter->fillPath(path, hovered ? Theme::withOpacity(primary, 0.08) : Theme::color(Theme::Role::controlBackground, pal));
    const QRect r = box.adjusted(12, 10, -12, -10);
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(QRect(r.left() + 5, r.center().y() - 7, 14, 14),
        SymbolIcon::pixmap(QStringLiteral("waveform"), 14, primary, dpr));

    int right = r.right();
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(CompanyTranscriptsModel::CompleteRole).toBool() ? Color::briselSuccess()
                                                                                 : Color::briselWarning());
    painter->drawEllipse(QRectF(right - 8, r.center().y() - 3, 8, 8));
    // right is the edge that the next item must stay left of. From 500, the dot and its gap move
    // it to 480, and a trailing text 40 wide moves it on to 428.
    right -= 8 + 12;
    const QString trailing = trailingText(index.data(CompanyTranscriptsModel::DurationRole).toDouble(), hovered);
    if (!trailing.isEmpty()) {
        const QFont font = Theme::font(11, hovered ? QFont::Medium : QFont::Normal);
        const int w = QFontMetrics(font).horizontalAdvance(trailing);
        painter->setFont(font);
        painter->setPen(hovered ? primary : Theme::color(Theme::Role::secondaryLabel, pal));
        painter->drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, trailing);
        right -= w + 12;
    }
    // The icon has a slot of 24, its 14 pixels with 5 on either side, followed by a gap of 12.
    const int left = r.left() + 24 + 12;
    const int width = right - left;
    const QFont titleFont = Theme::font(13, QFont::Medium);
    const QFont dateFont = Theme::font(11);
    const int th = QFontMetrics(titleFont).height();
    painter->setFont(titleFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(left, r.top(), width, th), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), titleFont, width));
    painter->setFont(dateFont);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    // The date gets the height left under the title. QRect's bottom() is top plus height minus 1,
    // so for a height of 33 and a title of 17 this gives 32 - 17 - 1 = 14, which is 33 - 17 - 2.
    painter->drawText(QRect(left, r.top() + th + 2, width, r.bottom() - r.top() - th - 1), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(CompanyTranscriptsModel::DateRole).toString(), dateFont, width));
    painter->restore();
}
