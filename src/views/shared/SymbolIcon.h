#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

enum class SymbolWeight { regular, semibold };

// System symbol names ("mic.fill", "xmark.circle") drawn from the bundled SVG
// icon set. One table maps every name the screens use to an icon; ".fill"
// names use the filled variant, semibold the heavier outline where the set has
// one. The SVGs are only shapes: they are tinted to the colour asked for and
// rendered at the device pixel ratio, so they stay crisp at any scale.
// An unknown name draws nothing and is logged once.
class SymbolIcon {
public:
    static bool isMapped(const QString& name);
    static QStringList mappedNames();
    // The resource path of the SVG for `name`, or an empty text (logged once).
    static QString resourcePath(const QString& name, SymbolWeight weight = SymbolWeight::regular);

    // A square pixmap of `pixelSize` logical pixels in `color`.
    static QPixmap pixmap(const QString& name, int pixelSize, const QColor& color, qreal devicePixelRatio = 1.0,
        SymbolWeight weight = SymbolWeight::regular);
    // Draws the symbol centred in `rect` (as a square of the rect's smaller side).
    static void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color,
        SymbolWeight weight = SymbolWeight::regular);
    // An icon for actions and tool buttons. Without a colour it is tinted with
    // the application palette's text colour when drawn, so it follows the
    // appearance; disabled icons use the disabled text colour.
    static QIcon icon(const QString& name, const QColor& color = QColor(), SymbolWeight weight = SymbolWeight::regular);
};
