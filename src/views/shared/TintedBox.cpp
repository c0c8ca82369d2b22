/*
 * Fills a rounded rectangle behind its child widgets with a colour asked of the tint function at
 * every paint, so a changed palette shows at the next repaint with no stored colour to refresh.
 */
#include "views/shared/TintedBox.h"

#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

TintedBox::TintedBox(TintProvider tint, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , tint_(std::move(tint))
    , radius_(cornerRadius)
{
}

TintedBox::TintProvider TintedBox::controlBackground()
{
    return [](const QPalette& p) { return Theme::color(Theme::Role::controlBackground, p); };
}

TintedBox::TintProvider TintedBox::tinted(const QColor& color, qreal opacity)
{
    // Colour and opacity are captured by value and the palette is ignored, so this tint stays as
    // it was when made.
    return [color, opacity](const QPalette&) { return Theme::withOpacity(color, opacity); };
}

void TintedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(path, tint_(palette()));
}
