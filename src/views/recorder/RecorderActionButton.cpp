/*
 * Draws a filled, rounded button with a symbol and a text centred as one group. setLook() stores
 * what is shown and asks for a new layout and repaint; sizeHint() and paintEvent() both measure
 * the text with the button's font, so the two agree. Clicking and the pressed state come from
 * QAbstractButton.
 */
#include "views/recorder/RecorderActionButton.h"

#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kFontSize = 13;
constexpr int kSymbolSize = 14;
constexpr int kGap = 6;
constexpr int kVerticalPadding = 12;
constexpr qreal kRadius = 8;
}

RecorderActionButton::RecorderActionButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    ReturnKeyClick::install(this);
}

void RecorderActionButton::setLook(const QString& symbol, const QString& title, ColorProvider background, QFont::Weight weight)
{
    symbol_ = symbol;
    background_ = std::move(background);
    weight_ = weight;
    setText(title);
    setFont(Theme::font(kFontSize, weight));
    // A new text or weight changes the width needed, so the layout has to ask for the size hint
    // again.
    updateGeometry();
    update();
}

QSize RecorderActionButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 32 leaves room beside the content. A text 60 wide in a font 16 high gives 14 + 6 + 60 +
    // 32 = 112 by 16 + 24 = 40.
    return QSize(kSymbolSize + kGap + fm.horizontalAdvance(text()) + 32, fm.height() + 2 * kVerticalPadding);
}

QSize RecorderActionButton::minimumSizeHint() const
{
    return sizeHint();
}

void RecorderActionButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.fillPath(path, background());

    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int total = kSymbolSize + kGap + textWidth;
    // In a button 268 wide, that text makes a group of 80 and starts at (268 - 80) / 2 = 94.
    const int x = (width() - total) / 2;
    SymbolIcon::paint(&p, QRectF(x, (height() - kSymbolSize) / 2.0, kSymbolSize, kSymbolSize), symbol_, Qt::white);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(QRect(x + kSymbolSize + kGap, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    // Full opacity again, so the focus ring is not dimmed with a pressed button.
    p.setOpacity(1.0);
    KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), kRadius);
}
