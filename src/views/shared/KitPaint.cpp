#include "views/shared/KitPaint.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

QString KitPaint::fittedText(const QString& text, const QFont& font, int available)
{
    if (QFontMetricsF(font).horizontalAdvance(text) <= available + 0.5)
        return text;
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, available);
}

void KitPaint::innerOutline(QPainter& painter, const QRectF& bounds, qreal cornerRadius, const QColor& color)
{
    painter.setPen(QPen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

void KitPaint::keyboardFocusRing(QPainter& painter, const QWidget& widget, const QRectF& bounds, qreal cornerRadius)
{
    if (!widget.hasFocus() || !widget.window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 2.0));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
}
