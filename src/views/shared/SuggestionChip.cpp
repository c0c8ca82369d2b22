/*
 * A push button that paints itself as a rounded chip, while QAbstractButton supplies the text, the
 * pressed state and the clicked signal. The size follows from the font and the text, and painting
 * takes the same padding off again to find the room for the text.
 */
#include "views/shared/SuggestionChip.h"

#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

SuggestionChip::SuggestionChip(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFont(Theme::font(fontSize));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SuggestionChip::sizeHint() const
{
    // A text 50 pixels wide asks for 50 + 20 + 1 = 71; painting leaves it 51, one pixel to spare.
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(text()) + 2 * horizontalPadding + 1, fm.height() + 2 * verticalPadding);
}

void SuggestionChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    const QRectF r = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(r, cornerRadius, cornerRadius);
    p.fillPath(path, Theme::color(Theme::Role::controlBackground, palette()));
    KitPaint::innerOutline(p, r, cornerRadius, Theme::color(Theme::Role::separator, palette()));
    KitPaint::keyboardFocusRing(p, *this, r, cornerRadius);
    p.setFont(font());
    p.setPen(Theme::color(Theme::Role::label, palette()));
    // If the chip is narrower than its hint, fittedText gets the smaller width to work with.
    const QRect textRect = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    p.drawText(textRect, Qt::AlignCenter, KitPaint::fittedText(text(), font(), textRect.width()));
}
