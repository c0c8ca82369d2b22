/*
 * Paints a list row by hand: a rounded background, a leading symbol, two lines of text and, on
 * some rows, a trailing symbol. The model's roles decide between three looks: the hand-over entry,
 * a built-in prompt and a user's prompt. trailingSymbolRect() is shared by paint() and
 * helpEvent(), so the spot that explains the lock is the spot where it is drawn.
 */
#include "views/prompts/PromptRowDelegate.h"

#include "localization/LocalizationService.h"
#include "presentation/prompts/PromptListModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSymbolBox = 28;
constexpr int kTrailingSymbol = 12;
}

// Width 0 keeps long titles from widening the list; QListView in list mode still stretches the row
// across the viewport.
QSize PromptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return QSize(0, rowHeight);
}

// Takes the full row, not the inset one, and applies the inset of 8 itself. For a row from x 0
// with width 320 the inset right edge is 311, so the symbol starts at 311 - 10 - 12 = 289.
QRect PromptRowDelegate::trailingSymbolRect(const QRect& row)
{
    const QRect r = row.adjusted(8, 0, -8, 0);
    return QRect(r.right() - 10 - kTrailingSymbol, r.center().y() - kTrailingSymbol / 2, kTrailingSymbol, kTrailingSymbol);
}

void PromptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    // The view uses one painter for all rows, so font, pen and render hint have to be put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(8, 0, -8, 0);
    const QColor primary = Color::briselPrimary(pal);
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0, 2, 0, -2), 6, 6);
        // Selection wins over hover when a row has both states.
        painter->fillPath(path, option.state & QStyle::State_Selected
                ? Theme::withOpacity(primary, 0.18)
                : Theme::withOpacity(Theme::color(Theme::Role::separator, pal), 0.3));
    }

    // The hand-over row brings its own texts; the title and first line of the model are read only
    // for prompts.
    const bool handover = index.data(PromptListModel::IsHandoverRole).toBool();
    const bool builtIn = index.data(PromptListModel::IsBuiltInRole).toBool();
    QString symbol;
    QColor symbolColor;
    QString title;
    QString subtitle;
    QString trailing;
    if (handover) {
        symbol = QStringLiteral("doc.on.clipboard");
        symbolColor = Color::briselAccent();
        title = localized("Agent-Handover-Vorlage");
        subtitle = localized("Wird beim Export in die Zwischenablage kopiert (für externe KI-Agenten)");
        trailing = QStringLiteral("square.and.arrow.up");
    } else {
        symbol = builtIn ? QStringLiteral("star.fill") : QStringLiteral("text.quote");
        symbolColor = builtIn ? Color::briselAccent() : primary;
        title = index.data(PromptListModel::TitleRole).toString();
        subtitle = index.data(PromptListModel::FirstLineRole).toString();
        if (builtIn)
            trailing = QStringLiteral("lock.fill");
    }

    const QRect symbolBox(r.left() + 6, r.top(), kSymbolBox, r.height());
    SymbolIcon::paint(painter, QRectF(symbolBox.center().x() - 8, symbolBox.center().y() - 8, 16, 16), symbol, symbolColor);

    const int textLeft = symbolBox.right() + 8;
    int textRight = r.right() - 10;
    if (!trailing.isEmpty()) {
        const QRect t = trailingSymbolRect(option.rect);
        SymbolIcon::paint(painter, t, trailing, Theme::color(Theme::Role::secondaryLabel, pal));
        // In the 320 wide row the text starts at 49 and ends at 281 with a trailing symbol,
        // leaving 232, or at 301 without one, leaving 252.
        textRight = t.left() - 8;
    }
    // In a very narrow column the right edge can fall left of the text start; the width then stays
    // at 0.
    const int width = qMax(0, textRight - textLeft);
    const QFont titleFont = Theme::font(13, QFont::Medium);
    const QFont subtitleFont = Theme::font(11);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    // Centres both lines and their gap of 2 as one block. QRect::center() rounds down for even
    // heights, hence the 1: in a row 56 high, with lines of 16 and 14, top is 27 + 1 - 16 = 12,
    // with 12 left below.
    const int top = r.center().y() + 1 - (titleHeight + 2 + subtitleHeight) / 2;
    painter->setFont(titleFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(textLeft, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(title, titleFont, width));
    painter->setFont(subtitleFont);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(textLeft, top + titleHeight + 2, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(subtitle, subtitleFont, width));
    painter->restore();
}

PromptRowDelegate::PromptRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    Theme::delegateShowsToolTips(this);
}

bool PromptRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    // The margin of 4 on each side turns the 12 pixel symbol into a target of 20. The role is
    // checked as well, because the hand-over row has a trailing symbol in the same place.
    if (event->type() == QEvent::ToolTip && index.data(PromptListModel::IsBuiltInRole).toBool()
        && trailingSymbolRect(option.rect).adjusted(-4, -4, 4, 4).contains(event->pos())) {
        Theme::showToolTip(event->globalPos(), localized("Fest eingebaut — nicht löschbar"), view->viewport());
        return true;
    }
    // Elsewhere on the row the theme's item tooltip gets its turn, and the base class only if that
    // declines.
    return Theme::showItemToolTip(event, view, index) || QStyledItemDelegate::helpEvent(event, view, option, index);
}
