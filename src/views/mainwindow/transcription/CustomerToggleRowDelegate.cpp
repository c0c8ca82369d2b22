/*
 * Draws one company row and measures it for the list. sizeHint() and paint() both take the text
 * from the model's roles and build it from the same fonts, so a change to a font or a gap in one
 * has to be made in the other. No state is kept between calls: selection, name and key terms are
 * read from the index each time.
 */
#include "views/mainwindow/transcription/CustomerToggleRowDelegate.h"

#include "presentation/CustomerPickerModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>

namespace {
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kSymbol = 16;
constexpr int kGap = 12;
}

QSize CustomerToggleRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QFontMetrics name(Theme::font(13, QFont::Medium));
    int h = name.height();
    // A company without key terms gets a one-line row, so row heights in the list differ.
    if (!index.data(CustomerPickerModel::KeyTermsRole).toString().isEmpty())
        h += 2 + QFontMetrics(Theme::font(11)).height();
    // The circle sets a floor: with a name 14 high and no terms, the row is max(14, 16) + 20 = 36.
    return QSize(200, std::max(h, kSymbol) + 2 * kPadY);
}

void CustomerToggleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = index.data(CustomerPickerModel::SelectedRole).toBool();
    const QPalette& pal = option.palette;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (selected)
        p->fillRect(r, Theme::withOpacity(Color::briselPrimary(pal), 0.1));
    else if (option.state & QStyle::State_MouseOver)
        p->fillRect(r, Theme::withOpacity(Theme::color(Theme::Role::label, pal), 0.04));

    const QRectF symbol(r.left() + kPadX, r.center().y() - kSymbol / 2.0, kSymbol, kSymbol);
    SymbolIcon::paint(p, symbol, selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
        selected ? Color::briselPrimary(pal) : Theme::color(Theme::Role::secondaryLabel, pal));

    const int x = r.left() + kPadX + kSymbol + kGap;
    // For a row from 0 to 199, x is 12 + 16 + 12 = 40 and the text gets 199 - 12 - 40 = 147.
    const int width = r.right() - kPadX - x;
    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont countFont = Theme::font(11);
    const QString terms = index.data(CustomerPickerModel::KeyTermsRole).toString();
    const int nameH = QFontMetrics(nameFont).height();
    // Includes the gap of 2 above the second line, which is taken off again when that line is
    // drawn.
    const int countH = terms.isEmpty() ? 0 : 2 + QFontMetrics(countFont).height();
    int y = r.center().y() - (nameH + countH) / 2;
    p->setFont(nameFont);
    p->setPen(Theme::color(Theme::Role::label, pal));
    p->drawText(QRect(x, y, width, nameH), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(CustomerPickerModel::NameRole).toString(), nameFont, width));
    if (!terms.isEmpty()) {
        y += nameH + 2;
        p->setFont(countFont);
        p->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        p->drawText(QRect(x, y, width, countH - 2), Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(terms, countFont, width));
    }
    p->restore();
}
