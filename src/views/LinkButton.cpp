/*
 * Draws a frameless text button with an optional leading symbol. sizeHint and paintEvent share one
 * set of measures, so a change to one must be matched in the other; setLook changes what they
 * depend on and requests both a new layout and a repaint.
 */
#include "views/LinkButton.h"

#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QPainter>

LinkButton::LinkButton(const QString& title, int pixelSize, ColorProvider color, QWidget* parent)
    : QAbstractButton(parent)
    , pixelSize_(pixelSize)
    , color_(std::move(color))
{
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was; only Tab brings it here.
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setLook(const QString& symbol, QFont::Weight weight, ColorProvider color)
{
    symbol_ = symbol;
    weight_ = weight;
    color_ = std::move(color);
    updateGeometry();
    update();
}

QFont LinkButton::titleFont() const { return Theme::font(pixelSize_, weight_); }

QSize LinkButton::sizeHint() const
{
    const QFontMetrics fm(titleFont());
    int width = fm.horizontalAdvance(text());
    if (!symbol_.isEmpty())
        width += symbolSize + symbolGap;
    return QSize(width + 2, qMax(fm.height(), symbolSize) + 2);
}

void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    const QColor c = color();
    // Removes the two spare pixels sizeHint added. With a 60-pixel title and a symbol the hint is
    // 76 wide, the content 74, so the symbol starts at 1 and the title at 15.
    const QSize content = sizeHint() - QSize(2, 2);
    int x = (width() - content.width()) / 2;
    if (!symbol_.isEmpty()) {
        const QRectF square(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
        SymbolIcon::paint(&p, square, symbol_, c);
        x += symbolSize + symbolGap;
    }
    p.setFont(titleFont());
    p.setPen(c);
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
