/*
 * Measures and paints the rows of the participants list as rounded chips, reading what it shows
 * from the roles of SpeakerParticipantListModel and keeping nothing between calls. paint works
 * inwards from both ends: the digit and the initials push the left edge on, the check mark and the
 * meeting tag pull the right edge in, and the name and company share what is left. sizeHint and
 * paint use the same fonts, paddings and row spacing and have to change together, or the texts no
 * longer fit the row.
 */
#include "views/speakers/ParticipantDragItemDelegate.h"

#include "localization/LocalizationService.h"
#include "presentation/speakers/SpeakerParticipantListModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
using M = SpeakerParticipantListModel;
constexpr int kPadH = 8;
constexpr int kPadV = 6;
constexpr int kGap = 8;
constexpr int kAvatar = 28;
constexpr int kBadge = 16;

void roundedFill(QPainter* p, const QRectF& r, qreal radius, const QColor& c)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p->fillPath(path, c);
}
}

// The taller of the initials circle and the text block decides the height. With a name 17 high and
// no company the circle wins: 28 + 2 * 6 + 4 = 44. With a company line of 15 the texts win: 17 + 1
// + 15 = 33, so 33 + 12 + 4 = 49.
QSize ParticipantDragItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int name = QFontMetrics(Theme::font(13, QFont::Medium)).height();
    // A person without a company gives an invalid value, and then neither the line nor its 1 px
    // gap is counted; paint makes the same test.
    const int company = index.data(M::CompanyRole).isValid() ? 1 + QFontMetrics(Theme::font(11)).height() : 0;
    const int content = std::max(kAvatar, name + company);
    return QSize(option.rect.width(), content + 2 * kPadV + rowSpacing);
}

void ParticipantDragItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = option.palette;
    const bool marked = index.data(M::MarkedRole).toBool();
    const QColor primary = Color::briselPrimary(pal);
    const QColor success = Color::briselSuccess();
    const QColor secondary = Theme::color(Theme::Role::secondaryLabel, pal);
    // The row spacing is split into 2 px above and 2 px below the chip, so two neighbours stand 4
    // px apart.
    const QRectF chip = QRectF(option.rect).adjusted(0, rowSpacing / 2.0, 0, -rowSpacing / 2.0);

    // A taken person's chip fades as a whole.
    painter->setOpacity(marked ? 0.6 : 1.0);
    roundedFill(painter, chip, 8, Theme::color(Theme::Role::windowBackground, pal));
    if (option.state & QStyle::State_MouseOver)
        roundedFill(painter, chip, 8, Theme::withOpacity(primary, 0.05));

    const QRectF r = chip.adjusted(kPadH, kPadV, -kPadH, -kPadV);
    qreal x = r.left();
    const qreal cy = r.center().y();

    const QVariant shortcut = index.data(M::ShortcutRole);
    if (shortcut.isValid()) {
        painter->save();
        // setOpacity replaces the value instead of multiplying it, hence the product: a taken
        // person's digit is drawn at 0.6 * 0.5 = 0.3. The inner restore brings back 0.6 for the
        // rest.
        if (marked)
            painter->setOpacity(painter->opacity() * 0.5);
        const QRectF box(x, cy - kBadge / 2.0, kBadge, kBadge);
        roundedFill(painter, box, 8, marked ? Theme::withOpacity(secondary, 0.08) : Theme::withOpacity(primary, 0.12));
        QFont digit = Theme::font(10, QFont::Bold);
        digit.setStyleHint(QFont::Monospace);
        painter->setFont(digit);
        painter->setPen(marked ? secondary : primary);
        // The role counts from 0 and the badge from 1, so 0 is shown as "1".
        painter->drawText(box, Qt::AlignCenter, QString::number(shortcut.toInt() + 1));
        painter->restore();
        // Only a chip with a digit moves on; without one the circle starts at the left padding.
        x += kBadge + kGap;
    }

    const QRectF avatar(x, cy - kAvatar / 2.0, kAvatar, kAvatar);
    painter->setPen(Qt::NoPen);
    painter->setBrush(marked ? Theme::withOpacity(success, 0.12) : Theme::withOpacity(primary, 0.10));
    painter->drawEllipse(avatar);
    painter->setFont(Theme::font(11, QFont::Medium));
    painter->setPen(marked ? success : primary);
    painter->drawText(avatar, Qt::AlignCenter, index.data(M::InitialsRole).toString());
    x += kAvatar + kGap;

    qreal right = r.right();
    if (marked) {
        const QRectF check(right - 11, cy - 5.5, 11, 11);
        SymbolIcon::paint(painter, check, QStringLiteral("checkmark"), success);
        right = check.left() - kGap;
    }
    if (index.data(M::MeetingRole).toBool()) {
        // Where the person came from: named for this meeting when it was
        // saved. Whether the calendar suggested the name is not kept.
        const QFont tagFont = Theme::font(9, QFont::Medium);
        const QString tag = localized("Im Meeting");
        // The 12 leaves 6 px on each side of the text, so a tag 50 wide gets a box of 62.
        const qreal w = QFontMetricsF(tagFont).horizontalAdvance(tag) + 12;
        const qreal h = QFontMetricsF(tagFont).height() + 4;
        const QRectF box(right - w, cy - h / 2, w, h);
        roundedFill(painter, box, 8, Theme::withOpacity(Color::briselAccent(), 0.15));
        painter->setFont(tagFont);
        painter->setPen(Color::briselAccent());
        painter->drawText(box, Qt::AlignCenter, tag);
        right = box.left() - kGap;
    }

    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont companyFont = Theme::font(11);
    const int nameHeight = QFontMetrics(nameFont).height();
    const QVariant company = index.data(M::CompanyRole);
    const int total = nameHeight + (company.isValid() ? 1 + QFontMetrics(companyFont).height() : 0);
    // Badge, mark and tag can use up a narrow chip; the width then stops at 0 instead of turning
    // negative.
    const int width = std::max(0, int(right - x));
    // The block is centred as a whole, so a name without a company sits in the middle of the chip.
    qreal top = cy - total / 2.0;
    painter->setFont(nameFont);
    painter->setPen(marked ? secondary : Theme::color(Theme::Role::label, pal));
    painter->drawText(QRectF(x, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), nameFont, width));
    if (company.isValid()) {
        top += nameHeight + 1;
        painter->setFont(companyFont);
        painter->setPen(secondary);
        painter->drawText(QRectF(x, top, width, QFontMetrics(companyFont).height()), Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(company.toString(), companyFont, width));
    }
    // Restored before the focus ring is drawn, so the ring on a taken person's chip keeps its full
    // strength.
    painter->restore();
    // The row the keyboard is on, while the list holds it.
    if ((option.state & QStyle::State_HasFocus) && option.widget)
        KitPaint::keyboardFocusRing(*painter, *option.widget, chip, 8);
}
