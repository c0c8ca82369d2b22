#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QColor;
class QPainter;
class QPalette;
class QWidget;

// Painting steps the kit's hand-drawn controls share.
namespace KitPaint {
// `text` unchanged when it fits into `available` pixels, else shortened at the
// end. Half a pixel of slack keeps a text whose fractional width rounds to
// exactly the space it was given from losing its last letters.
QString fittedText(const QString& text, const QFont& font, int available);
// A 1 px line just inside the rounded rectangle `bounds`.
void innerOutline(QPainter& painter, const QRectF& bounds, qreal cornerRadius, const QColor& color);
// The highlight ring inside `bounds` while `widget` has focus that the
// keyboard moved there, as Qt's styles do; nothing otherwise.
void keyboardFocusRing(QPainter& painter, const QWidget& widget, const QRectF& bounds, qreal cornerRadius);
// The rounded box around a frameless text field: the control background with
// a separator-coloured border, or, while the field has the focus, the outline
// the style gives a focused line edit (the highlight colour a little darker,
// a soft second line inside).
void fieldFrame(QPainter& painter, const QRectF& bounds, qreal cornerRadius, bool focused, const QPalette& palette);
}
