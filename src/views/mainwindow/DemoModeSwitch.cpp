/*
 * Paints a checkable button as a capsule with a knob at the left when off and at the right when
 * on; clicking and toggling come from QAbstractButton.
 */
#include "views/mainwindow/DemoModeSwitch.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

DemoModeSwitch::DemoModeSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize DemoModeSwitch::sizeHint() const
{
    // The desktop switch (38 × 22) drawn at 0.8 of its size.
    return QSize(30, 18);
}

void DemoModeSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    // The half-pixel inset keeps the smoothed edge inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    const QPalette& pal = palette();
    p.fillPath(path, isChecked() ? Color::briselAccent() : Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, pal), 0.35));
    // At 30 × 18 the track is 29 × 17 and the knob 13 wide, starting at x 2.5 when off and 14.5
    // when on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    KitPaint::keyboardFocusRing(p, *this, track, radius);
}
