/*
 * Measures and paints a row straight from the model's roles, without a widget for each company.
 * sizeHint and paint work out the text heights separately but from the same fonts and the same gap
 * of 2, so a change to one has to be made in the other, or texts are cut off or sit unevenly.
 */
#include "views/workshop/WorkshopCompanyRowDelegate.h"

#include "localization/L10n.h"
#include "presentation/workshop/CustomerToggleListModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kHorizontal = 12;
constexpr int kVertical = 10;
constexpr int kIcon = 16;
constexpr int kGap = 12;
}

// The taller of icon and text block decides. With a name line of 17 and a terms line of 14, the
// height is 20 + max(16, 17 + 2 + 14) = 53; without terms it is 20 + 17 = 37.
QSize WorkshopCompanyRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int name = QFontMetrics(Theme::font(13, QFont::Medium)).height();
    const bool hasTerms = index.data(CustomerToggleListModel::KeyTermCountRole).toInt() > 0;
    const int terms = hasTerms ? 2 + QFontMetrics(Theme::font(11)).height() : 0;
    return QSize(200, 2 * kVertical + std::max(kIcon, name + terms));
}

void WorkshopCompanyRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    const bool selected = index.data(CustomerToggleListModel::SelectedRole).toBool();
    const int terms = index.data(CustomerToggleListModel::KeyTermCountRole).toInt();
    const QRect r = option.rect;
    // The view uses the same painter for other rows, so pen, font and render hint are put back at
    // the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected)
        p->fillRect(r, Theme::withOpacity(Color::briselPrimary(pal), 0.1));
    const QRectF icon(r.left() + kHorizontal, r.center().y() - kIcon / 2.0, kIcon, kIcon);
    SymbolIcon::paint(p, icon, selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
        selected ? Color::briselPrimary(pal) : Theme::color(Theme::Role::secondaryLabel, pal));

    // In a row from 0 to 199 the icon ends at 12 + 16 = 28, the text starts at 40, and 199 - 12 -
    // 40 = 147 remain for it.
    const int textLeft = int(icon.right()) + kGap;
    const int available = r.right() - kHorizontal - textLeft;
    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont termFont = Theme::font(11);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int termHeight = terms > 0 ? 2 + QFontMetrics(termFont).height() : 0;
    int y = r.center().y() - (nameHeight + termHeight) / 2;
    p->setFont(nameFont);
    p->setPen(Theme::color(Theme::Role::label, pal));
    p->drawText(QRect(textLeft, y, available, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(CustomerToggleListModel::NameRole).toString(), nameFont, available));
    if (terms > 0) {
        y += nameHeight + 2;
        p->setFont(termFont);
        p->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        // termHeight includes the gap of 2 that y has already skipped, so it is taken off again
        // here.
        p->drawText(QRect(textLeft, y, available, termHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(L10n::keyTermCount(terms), termFont, available));
    }
    p->restore();
    // The row the keyboard is on, while the list holds it.
    if ((option.state & QStyle::State_HasFocus) && option.widget)
        KitPaint::keyboardFocusRing(*p, *option.widget, QRectF(r), 6);
}
