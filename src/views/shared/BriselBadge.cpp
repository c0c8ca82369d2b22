/*
 * Paints a text on a rounded field in a faint tint of the text's colour. Measuring and painting
 * use the same font and padding, so the text fits when the badge has its hinted size.
 */
#include "views/shared/BriselBadge.h"

#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

BriselBadge::BriselBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , color_(color)
{
    setFont(Theme::font(fontSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BriselBadge::setText(const QString& text)
{
    text_ = text;
    // The width depends on the text, so the layout has to measure again; a new colour needs only
    // the repaint.
    updateGeometry();
    update();
}

void BriselBadge::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize BriselBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    // The width is rounded up so the text is not cut by a fraction: 30.2 becomes 31, and 8 on each
    // side makes 47.
    return QSize(qCeil(QFontMetricsF(font()).horizontalAdvance(text_)) + 2 * horizontalPadding, fm.height() + 2 * verticalPadding);
}

void BriselBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, Theme::withOpacity(color_, 0.1));
    p.setPen(color_);
    p.setFont(font());
    p.drawText(rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding),
        Qt::AlignCenter, text_);
}
