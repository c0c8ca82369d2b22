/*
 * Draws a recovery row, its two buttons included, straight onto the list, so no button widget
 * exists per row. Painting and mouse handling both ask buttonRect for the button places, which
 * keeps the clickable area in step with the drawn one. A left release inside a button goes to the
 * callback given at construction, with the row number and the action. Sizes come from the fonts
 * and the localized titles, and are measured anew on each call.
 */
#include "views/mainwindow/RecoveryRowDelegate.h"

#include "localization/LocalizationService.h"
#include "presentation/RecoveryBannerModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr int kSpacing = 12;
constexpr int kSymbol = 16;

QFont buttonFont() { return Theme::font(BriselButton::fontSize, QFont::Medium); }

int buttonHeight()
{
    return std::max(QFontMetrics(buttonFont()).height(), BriselButton::fontSize) + 2 * BriselButton::verticalPadding;
}

// The fractional text width is rounded up before the padding is added, so 61.2 counts as 62 and
// the title is never given less room than it measures.
int buttonWidth(const QString& title)
{
    return qCeil(QFontMetricsF(buttonFont()).horizontalAdvance(title)) + 2 * BriselButton::horizontalPadding;
}

// Both the button's width and its drawn text come from here, so they must keep using the same
// title.
QString title(RecoveryRowDelegate::Action action)
{
    return action == RecoveryRowDelegate::Action::recover ? localized("Wiederherstellen") : localized("Verwerfen");
}

void paintButton(QPainter& p, const QRect& r, const QString& text, BriselButton::ButtonStyle style, const QPalette& palette)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(r), BriselButton::cornerRadius, BriselButton::cornerRadius);
    p.fillPath(shape, BriselButton::backgroundColor(style, palette));
    if (style == BriselButton::ButtonStyle::secondary)
        KitPaint::innerOutline(p, QRectF(r), BriselButton::cornerRadius, Theme::color(Theme::Role::separator, palette));
    p.setPen(style == BriselButton::ButtonStyle::primary ? QColor(Qt::white) : Theme::color(Theme::Role::label, palette));
    p.setFont(buttonFont());
    p.drawText(r, Qt::AlignCenter, text);
}
}

RecoveryRowDelegate::RecoveryRowDelegate(OnAction onAction, QObject* parent)
    : QStyledItemDelegate(parent)
    , onAction_(std::move(onAction))
{
}

// The taller of the two text lines, with 2 pixels between them, and the button sets the height.
// Lines of 16 and 14 next to a button of 26 give 32, plus 10 above and below: 52.
int RecoveryRowDelegate::rowHeight()
{
    const int text = QFontMetrics(Theme::font(13, QFont::DemiBold)).height() + 2 + QFontMetrics(Theme::font(11)).height();
    return std::max(text, buttonHeight()) + 2 * kPadV;
}

QRect RecoveryRowDelegate::buttonRect(const QRect& rect, Action action)
{
    const int h = buttonHeight();
    const int top = rect.top() + (rect.height() - h) / 2;
    const int recoverWidth = buttonWidth(title(Action::recover));
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row from 0 to 399
    // a button 100 wide starts at 284 and ends at 383, which leaves 16 pixels free.
    const QRect recover(rect.right() - kPadH - recoverWidth + 1, top, recoverWidth, h);
    if (action == Action::recover)
        return recover;
    const int discardWidth = buttonWidth(title(Action::discard));
    // Placed from the other button's left edge, so a longer title there pushes this one further
    // left. With that edge at 284 and a width of 80 it covers 192 to 271, 12 pixels short.
    return QRect(recover.left() - kSpacing - discardWidth, top, discardWidth, h);
}

QSize RecoveryRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(kPadH * 2 + kSymbol + 200, rowHeight());
}

void RecoveryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QPainter& p = *painter;
    // The painter is shared with the rows drawn after this one, so the font, pen and antialiasing
    // set here have to be undone at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The view's own palette: the appearance it was last given.
    const QPalette& palette = option.widget ? option.widget->palette() : option.palette;
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Theme::withOpacity(Color::briselAccent(), 0.25));

    const QRect symbol(r.left() + kPadH, r.top() + (r.height() - kSymbol) / 2, kSymbol, kSymbol);
    SymbolIcon::paint(&p, symbol, QStringLiteral("exclamationmark.triangle.fill"), Color::briselAccent());

    const QRect discard = buttonRect(r, Action::discard);
    const int textLeft = symbol.right() + 1 + kSpacing;
    // The title and detail get what lies between the symbol and the discard button. In a row
    // starting at 0 the text begins at 44; with the discard button at 192 that leaves 136. A row
    // too narrow for both gives 0 instead of a negative width.
    const int textWidth = std::max(0, discard.left() - kSpacing - textLeft);
    const QFont titleFont = Theme::font(13, QFont::DemiBold);
    const QFont detailFont = Theme::font(11);
    const int titleH = QFontMetrics(titleFont).height();
    const int detailH = QFontMetrics(detailFont).height();
    // Both lines are centred as one block, the 2 pixel gap included.
    const int top = r.top() + (r.height() - titleH - 2 - detailH) / 2;
    p.setFont(titleFont);
    p.setPen(Theme::color(Theme::Role::label, palette));
    p.drawText(QRect(textLeft, top, textWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), titleFont, textWidth));
    p.setFont(detailFont);
    p.setPen(Theme::color(Theme::Role::secondaryLabel, palette));
    p.drawText(QRect(textLeft, top + titleH + 2, textWidth, detailH), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(RecoveryBannerModel::DetailRole).toString(), detailFont, textWidth));

    paintButton(p, discard, title(Action::discard), BriselButton::ButtonStyle::secondary, palette);
    paintButton(p, buttonRect(r, Action::recover), title(Action::recover), BriselButton::ButtonStyle::primary, palette);
    p.restore();
}

// Acts on the release of the left button only; other events, and releases beside the buttons,
// return false and count as not handled here.
bool RecoveryRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint at = mouse->position().toPoint();
    for (Action action : {Action::discard, Action::recover}) {
        if (buttonRect(option.rect, action).contains(at)) {
            // Calling an empty std::function would throw. Without a callback the click is still
            // reported as handled.
            if (onAction_)
                onAction_(index.row(), action);
            return true;
        }
    }
    return false;
}
