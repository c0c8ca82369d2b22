/*
 * Fits text and draws outlines whose strokes stay within the given bounds, by insetting each path
 * by half its pen's width and reducing the radius where the curves must stay parallel. fieldFrame
 * and keyboardFocusRing restore the painter; innerOutline leaves its pen set and draws with the
 * brush and render hints it finds.
 */
#include "views/shared/KitPaint.h"

#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QWidget>

QString KitPaint::fittedText(const QString& text, const QFont& font, int available)
{
    // For 80 available, a text 80.4 wide is returned whole and one of 80.6 is shortened.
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
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(widget.palette().color(QPalette::Highlight), 2.0));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    // A second ring in the window's colour inside it: on a filled button of
    // the highlight's own blue the outer ring alone does not show.
    painter.setPen(QPen(widget.palette().color(QPalette::Base), 1.5));
    // The outer ring covers 0 to 2 px from the edge; a 1.5 px pen centred at 2.75 covers 2 to 3.5,
    // so the rings touch without overlapping.
    painter.drawRoundedRect(bounds.adjusted(2.75, 2.75, -2.75, -2.75), cornerRadius - 2.75, cornerRadius - 2.75);
    painter.restore();
}

void KitPaint::fieldFrame(QPainter& painter, const QRectF& bounds, qreal cornerRadius, bool focused, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::color(Theme::Role::controlBackground, palette));
    if (!focused) {
        painter.setPen(Theme::color(Theme::Role::separator, palette));
        painter.drawRoundedRect(r, cornerRadius, cornerRadius);
        painter.restore();
        return;
    }
    QColor outline = palette.color(QPalette::Highlight).darker(125);
    // The cap keeps hue and saturation: a highlight of value 255 darkens to 204 and is held at
    // 160, while one of 180 becomes 144 and stays.
    if (outline.value() > 160)
        outline.setHsv(outline.hue(), outline.saturation(), 160);
    painter.setPen(outline);
    painter.drawRoundedRect(r, cornerRadius, cornerRadius);
    QColor soft = outline;
    soft.setAlpha(60);
    painter.setPen(soft);
    // Without this the second outline would fill the box with the background again, over the inner
    // part of the first.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter.restore();
}
