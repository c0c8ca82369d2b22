/*
 * Adapts QIcon's requests to SymbolIcon: each paint or pixmap call first resolves the colour for
 * the icon's mode, then hands over name, size and weight. No pixels or palette colours are stored
 * here.
 */
#include "views/shared/SymbolIconEngine.h"

#include "views/shared/Theme.h"

#include <QGuiApplication>
#include <QPainter>

SymbolIconEngine::SymbolIconEngine(const QString& name, const QColor& color, SymbolWeight weight)
    : name_(name)
    , color_(color)
    , weight_(weight)
{
}

QColor SymbolIconEngine::colorFor(QIcon::Mode mode) const
{
    const QPalette palette = QGuiApplication::palette();
    QColor c = color_.isValid() ? color_ : palette.color(QPalette::Active, QPalette::WindowText);
    // Fades the colour's own alpha, so one at 50% ends at 20%. A fixed colour fades too, but is
    // kept when selected.
    if (mode == QIcon::Disabled)
        c = Theme::withOpacity(c, 0.4);
    else if (mode == QIcon::Selected && !color_.isValid())
        c = palette.color(QPalette::Active, QPalette::HighlightedText);
    return c;
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    SymbolIcon::paint(painter, rect, name_, colorFor(mode), weight_);
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    // QIcon asks for device pixels here; the pixmap carries the scale.
    const qreal s = scale > 0 ? scale : 1.0;
    // A 48x32 request at scale 2 gives side 16, which pixmap multiplies back to 32 device pixels.
    const int side = qRound(qMin(size.width(), size.height()) / s);
    return SymbolIcon::pixmap(name_, side, colorFor(mode), s, weight_);
}

QIconEngine* SymbolIconEngine::clone() const
{
    return new SymbolIconEngine(name_, color_, weight_);
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("HalvoraSymbolIconEngine");
}
