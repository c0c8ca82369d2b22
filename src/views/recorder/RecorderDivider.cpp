/*
 * Fills a widget one pixel high with the separator colour, looked up at each paint so that it
 * follows the palette.
 */
#include "views/recorder/RecorderDivider.h"

#include "views/shared/Theme.h"

#include <QPainter>

RecorderDivider::RecorderDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RecorderDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::separator, palette()));
}
