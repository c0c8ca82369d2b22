/*
 * Paints one rounded shape, filled and outlined in the primary colour at two separate opacities.
 * The colour is looked up from the palette at each paint, and setLook() only stores new values and
 * schedules a repaint.
 */
#include "views/workshop/WorkshopPanel.h"

#include "views/shared/Color.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

WorkshopPanel::WorkshopPanel(qreal fillOpacity, qreal borderOpacity, qreal borderWidth, qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , fill_(fillOpacity)
    , border_(borderOpacity)
    , borderWidth_(borderWidth)
    , radius_(cornerRadius)
{
}

void WorkshopPanel::setLook(qreal fillOpacity, qreal borderOpacity, qreal borderWidth)
{
    fill_ = fillOpacity;
    border_ = borderOpacity;
    borderWidth_ = borderWidth;
    update();
}

void WorkshopPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Color::briselPrimary(palette());
    // The pen straddles the path, so the shape shrinks by half its width: a border of 2 moves it
    // in by 1, and the outline stays inside the widget.
    const qreal inset = borderWidth_ / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(r, radius_, radius_);
    p.fillPath(path, Theme::withOpacity(primary, fill_));
    p.setPen(QPen(Theme::withOpacity(primary, border_), borderWidth_));
    p.drawPath(path);
}
