/*
 * Paints an utterance as a single line and turns a click on its play button into a call of onPlay_
 * with the row number. paint lays the parts out from left to right, each starting where the one
 * before ended, and the text takes the rest of the width. The button's place comes from
 * playButtonRect for both painting and clicking, so what is seen and what reacts stay together. A
 * row without audio has no button and ignores clicks.
 */
#include "views/speakers/PreviewUtteranceRowDelegate.h"

#include "presentation/speakers/PreviewPlayerModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
using M = PreviewPlayerModel;
constexpr int kPadH = 6;
}

PreviewUtteranceRowDelegate::PreviewUtteranceRowDelegate(std::function<void(int)> onPlay, QObject* parent)
    : QStyledItemDelegate(parent)
    , onPlay_(std::move(onPlay))
{
}

// The height does not depend on the index, which the list relies on when it treats all rows as
// equally high. With a font 15 high the button's 16 wins, and 16 + 2 + 4 + 4 = 26.
QSize PreviewUtteranceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int line = std::max(QFontMetrics(Theme::font(12, QFont::DemiBold)).height(), playSize);
    return QSize(option.rect.width(), line + 2 + 4 + 4);
}

// The added 1 evens out the rounding of center(). In a row from y 0 with height 26 the centre is
// 12, so the button starts at 12 - 8 + 1 = 5 and covers 5 to 20, with 5 px free above and below.
QRect PreviewUtteranceRowDelegate::playButtonRect(const QRect& row)
{
    return QRect(row.left() + kPadH, row.center().y() - playSize / 2 + 1, playSize, playSize);
}

void PreviewUtteranceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = option.palette;
    const QColor primary = Color::briselPrimary(pal);
    const QRectF row = QRectF(option.rect).adjusted(0, 1, 0, -1);
    if (index.data(M::HighlightedRole).toBool()) {
        QPainterPath path;
        path.addRoundedRect(row, 8, 8);
        painter->fillPath(path, Theme::withOpacity(primary, 0.08));
    }
    int x = option.rect.left() + kPadH;
    const int cy = option.rect.center().y() + 1;
    if (index.data(M::HasAudioRole).toBool()) {
        SymbolIcon::paint(painter, playButtonRect(option.rect),
            index.data(M::PlayingRole).toBool() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"), primary);
        // Only a row with audio moves on by 16 + 8; without it the time starts at the left
        // padding.
        x += playSize + spacing;
    }
    QFont time = Theme::font(11);
    time.setStyleHint(QFont::Monospace);

    const QFont nameFont = Theme::font(12, QFont::DemiBold);
    const QFont textFont = Theme::font(12);
    const int h = QFontMetrics(nameFont).height();
    // Only the top and the height of this rectangle are used; each part brings its own width.
    const QRect line(x, cy - h / 2, 0, h);

    // The time keeps its natural width even when longer than its column.
    const QString start = index.data(M::StartTextRole).toString();
    const int timeNeeded = QFontMetrics(time).horizontalAdvance(start);
    painter->setFont(time);
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    painter->drawText(QRect(x, line.top(), std::max(timeWidth, timeNeeded), h), Qt::AlignLeft | Qt::AlignVCenter, start);
    // A time wider than 62 pushes the name and the text to the right instead of running into them.
    x += std::max(timeWidth, timeNeeded) + spacing;

    painter->setFont(nameFont);
    painter->setPen(primary);
    painter->drawText(QRect(x, line.top(), nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(M::SpeakerNameRole).toString(), nameFont, nameWidth));
    x += nameWidth + spacing;

    // What the fixed columns leave over, but never less than 0 when the list is narrow.
    const int textWidth = std::max(0, option.rect.right() - kPadH - x);
    painter->setFont(textFont);
    painter->setPen(Theme::color(Theme::Role::label, pal));
    painter->drawText(QRect(x, line.top(), textWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(index.data(Qt::DisplayRole).toString(), textFont, textWidth));
    painter->restore();
    // The row the keyboard is on, while the list holds it.
    if ((option.state & QStyle::State_HasFocus) && option.widget)
        KitPaint::keyboardFocusRing(*painter, *option.widget, row, 8);
}

// Acts on the release of the left button, within 3 px around the icon, so the target is 22 by 22.
// Returning true marks the event as handled; everything else returns false and is left to the
// view.
bool PreviewUtteranceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !index.data(M::HasAudioRole).toBool())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !playButtonRect(option.rect).adjusted(-3, -3, 3, 3).contains(mouse->position().toPoint()))
        return false;
    if (onPlay_)
        onPlay_(index.row());
    return true;
}
