/*
 * Draws a sign-in button entirely by hand: a rounded card, a four-coloured ring logo and a title
 * shortened to the space left. The size hints and the painting use the same paddings, logo size
 * and gap, so a change to one must be matched in the other. Colours are picked from the palette at
 * each paint, so no stored colour has to be refreshed when the appearance changes.
 */
#include "views/shared/GoogleSignInButton.h"

#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

GoogleSignInButton::GoogleSignInButton(const QString& title, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setFont(Theme::font(fontSize, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    setMaximumWidth(maximumButtonWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty function is not connected, since calling one would throw; clicked() is still
    // emitted for other listeners.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

QColor GoogleSignInButton::fillColor() const
{
    return Theme::isDark(palette()) ? QColor(19, 19, 20) : QColor(Qt::white);
}

QColor GoogleSignInButton::titleColor() const
{
    return Theme::isDark(palette()) ? QColor(227, 227, 227) : QColor(31, 31, 31);
}

QColor GoogleSignInButton::borderColor() const
{
    return Theme::isDark(palette()) ? QColor(142, 145, 143) : QColor(116, 119, 117);
}

QSize GoogleSignInButton::sizeHint() const
{
    return QSize(maximumButtonWidth, minimumSizeHint().height());
}

QSize GoogleSignInButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    const int width = leadingPadding + logoSize + gap + qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + trailingPadding;
    // The cap keeps the minimum from exceeding the maximum width set in the constructor; a title
    // too long for it is shortened when painted.
    return QSize(qMin(width, maximumButtonWidth), qMax(logoSize, fm.height()) + 2 * verticalPadding);
}

void GoogleSignInButton::paintLogo(QPainter* painter, const QRectF& square)
{
    const qreal side = qMin(square.width(), square.height());
    const QRectF box(square.center().x() - side / 2, square.center().y() - side / 2, side, side);
    const qreal stroke = side * 0.2;
    // A pen paints half its width to each side of the path, so the ring is inset by half a stroke
    // to stay within the box. For a side of 20 the stroke is 4 and the ring's square measures 16.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    const QColor blue(66, 133, 244), green(52, 168, 83), yellow(251, 188, 5), red(234, 67, 53);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    // Arcs counter-clockwise from three o'clock, in degrees; the gap between
    // red and blue is the mouth of the G.
    struct Arc {
        qreal start, span;
        QColor color;
    };
    // Each arc starts where the one before ends: 42 + 108 = 150, 150 + 62 = 212, 212 + 103 = 315,
    // and 315 + 45 = 360. That leaves 0 to 42 degrees open.
    const Arc arcs[] = {{42, 108, red}, {150, 62, yellow}, {212, 103, green}, {315, 45, blue}};
    for (const Arc& arc : arcs) {
        painter->setPen(QPen(arc.color, stroke, Qt::SolidLine, Qt::FlatCap));
        // drawArc() counts in sixteenths of a degree, so 42 degrees becomes 672.
        painter->drawArc(ring, qRound(arc.start * 16), qRound(arc.span * 16));
    }
    // The crossbar, from the centre to the outer edge on the right.
    painter->setPen(Qt::NoPen);
    painter->setBrush(blue);
    painter->drawRect(QRectF(box.center().x(), box.center().y() - stroke / 2, box.right() - box.center().x(), stroke));
    painter->restore();
}

void GoogleSignInButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the save() below, so the restore() keeps it and the logo and title fade together
    // with the card.
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    p.fillPath(shape, fillColor());
    p.save();
    p.setClipPath(shape);
    // Stroked on the edge and clipped: only the inner half of the line shows.
    p.setPen(QPen(borderColor(), 1.0));
    p.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    p.restore();
    KitPaint::keyboardFocusRing(p, *this, bounds, cornerRadius);

    const qreal centerY = bounds.center().y();
    paintLogo(&p, QRectF(leadingPadding, centerY - logoSize / 2.0, logoSize, logoSize));
    const int textX = leadingPadding + logoSize + gap;
    // Clamped at zero because a button narrower than its paddings and logo would give a negative
    // width.
    const int available = qMax(0, width() - textX - trailingPadding);
    p.setPen(titleColor());
    p.setFont(font());
    p.drawText(QRect(textX, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft,
        KitPaint::fittedText(text(), font(), available));
}
