/*
 * A checkable button painted as a label with a switch track at the right edge. QAbstractButton
 * keeps the on/off state and toggles it on a click or Space; paintEvent only reads isChecked() to
 * choose the track colour and the knob's side.
 */
#include "views/shared/SwitchToggle.h"

#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

SwitchToggle::SwitchToggle(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setFont(Theme::font(fontSize));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const
{
    const QFontMetrics fm(font());
    // A title 60 pixels wide gives 60 + 10 + 32 + 1 = 103.
    return QSize(fm.horizontalAdvance(text()) + gap + trackWidth + 1, std::max(fm.height(), trackHeight) + 2);
}

void SwitchToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    const QFontMetrics fm(font());
    // The track keeps its full width; when space is short, the title is what gives way.
    const int textWidth = width() - gap - trackWidth;
    p.setFont(font());
    p.setPen(Theme::color(Theme::Role::label, palette()));
    p.drawText(QRect(0, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, KitPaint::fittedText(text(), font(), textWidth));
    const QRectF track(width() - trackWidth, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    QPainterPath path;
    path.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    p.fillPath(path, isChecked() ? Color::briselPrimary(palette()) : Theme::color(Theme::Role::separator, palette()));
    KitPaint::keyboardFocusRing(p, *this, track, trackHeight / 2.0);
    const qreal knob = trackHeight - 4;
    // The knob is 18 - 4 = 14 wide with 2 pixels around it: measured from the track's left edge it
    // starts at 2 when off and at 32 - 2 - 14 = 16 when on. QRectF::right() is the true edge, so
    // no + 1 is needed as with QRect.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
