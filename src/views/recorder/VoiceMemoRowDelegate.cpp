/*
 * Paints one row of the recordings list directly with the view's painter, without a widget per
 * row. What a row shows comes from the model's data roles, the check state included, so the
 * delegate keeps no state of its own. The layout runs in from both ends: check box and microphone
 * from the left, duration from the right, and the two text lines take what remains between them.
 */
#include "views/recorder/VoiceMemoRowDelegate.h"

#include "presentation/VoiceMemoListModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int kSpacing = 12;
constexpr int kHorizontalPadding = 12;
constexpr int kCheckSize = 16;
constexpr int kMicFrame = 24;
}

// The width is whatever the view offers. The fixed height keeps rows equal whatever their text;
// paint has 38 of the 46 px left after its insets of 4.
QSize VoiceMemoRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), rowHeight);
}

void VoiceMemoRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = option.palette;
    const QRect r = option.rect.adjusted(kHorizontalPadding, 4, -kHorizontalPadding, -4);
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, pal), 0.06));

    // Check box in the style's own look.
    QStyleOptionButton check;
    check.rect = QRect(r.left(), r.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
    // Only Checked draws as on. A row without a check state reads as 0, which is Qt::Unchecked.
    check.state = QStyle::State_Enabled
        | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    check.palette = pal;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter, widget);

    // QRect::right() is the last pixel inside the box, hence the + 1. In a row that starts at 0
    // the box covers 12 to 27, the microphone starts at 40 and the text at 76.
    int x = check.rect.right() + 1 + kSpacing;
    SymbolIcon::paint(painter, QRectF(x, r.center().y() - 8, kMicFrame, 16), QStringLiteral("mic.fill"), Color::briselPrimary(pal));
    x += kMicFrame + kSpacing;

    const QFont durationFont = Theme::font(13);
    const QString duration = index.data(VoiceMemoListModel::DurationTextRole).toString();
    const int durationWidth = QFontMetrics(durationFont).horizontalAdvance(duration);
    // One pixel wider than the text, so that the rectangle ends exactly on r.right().
    const QRect durationRect(r.right() - durationWidth, r.top(), durationWidth + 1, r.height());
    painter->setFont(durationFont);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(durationRect, Qt::AlignVCenter | Qt::AlignRight, duration);

    // A very narrow row gives 0, not a negative width. In a row 400 px wide with a duration of 40
    // px this is 347 - 12 - 76 = 259.
    const int textWidth = std::max(0, durationRect.left() - kSpacing - x);
    const QFont nameFont = Theme::font(13, QFont::Medium);
    const QFont detailFont = Theme::font(11);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    const int total = nameMetrics.height() + 2 + detailMetrics.height();
    const int top = r.center().y() - total / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(x, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), nameFont, textWidth));
    painter->setFont(detailFont);
    // A file that cannot be read says why in place of its date and size.
    const bool unreadable = index.data(VoiceMemoListModel::ProblemRole).isValid();
    painter->setPen(unreadable ? Color::briselError() : Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(x, top + nameMetrics.height() + 2, textWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(VoiceMemoListModel::DetailRole).toString(), detailFont, textWidth));
    // The view uses the same painter for the next row, so font, pen and render hint must not leak
    // out of this one.
    painter->restore();
    // The row the keyboard is on, while the list holds it.
    if ((option.state & QStyle::State_HasFocus) && option.widget)
        KitPaint::keyboardFocusRing(*painter, *option.widget, QRectF(option.rect.adjusted(4, 2, -4, -2)), 6);
}

