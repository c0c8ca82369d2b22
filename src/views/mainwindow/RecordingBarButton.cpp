/*
 * Paints the button by hand and works out its size from the same constants that place the symbol
 * and the title. A change to the layout in sizeHint() therefore has to be made in paintEvent()
 * too.
 */
#include "views/mainwindow/RecordingBarButton.h"

#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

RecordingBarButton::RecordingBarButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , symbol_(symbol)
{
    setText(title);
    setFont(Theme::font(fontSize, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RecordingBarButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    update();
}

QSize RecordingBarButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // A title 40 pixels wide gives 24 + 10 + 4 + 40 + 1 = 79; paintEvent() then leaves 42 pixels
    // for the text, so it fits unshortened.
    const int w = horizontalPadding * 2 + symbolSize + spacing + fm.horizontalAdvance(text()) + 1;
    const int h = verticalPadding * 2 + std::max(fm.height(), symbolSize);
    return QSize(w, h);
}

void RecordingBarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the drawing starts, so capsule, symbol and title dim together.
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(capsule, QColor(255, 255, 255, 51));
    const int x = horizontalPadding;
    SymbolIcon::paint(&p, QRectF(x, (height() - symbolSize) / 2.0, symbolSize, symbolSize), symbol_, Qt::white);
    p.setPen(Qt::white);
    p.setFont(font());
    const QRect textRect(x + symbolSize + spacing, 0, width() - x - symbolSize - spacing - horizontalPadding + 1, height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(text(), font(), textRect.width()));
    KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), cornerRadius);
}
