/*
 * Computes where the parts of a merge list row sit, paints the shared ones and maps a click back
 * to an action. Painting and hit-testing take the same Geometry from layout(), so a button reacts
 * where it is drawn.
 */
#include "views/merge/MergeRowControls.h"

#include "views/shared/Color.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>

namespace MergeRowControls {
// Works from the right edge inwards, then gives the content what is left. For a 400 x 64 row at
// the origin and a trailing width of 60, remove spans x 372 to 387, down 348 to 359, up 332 to
// 343, trailing 260 to 319, position 12 to 35 and content 48 to 247.
Geometry layout(const QRect& row, int trailingWidth)
{
    Geometry g;
    const QRect inner = row.adjusted(margin, margin, -margin, -margin);
    const int cy = inner.center().y();
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 here and the - 1 in the
    // calls below.
    auto square = [cy](int right, int side) { return QRect(right - side + 1, cy - side / 2, side, side); };
    g.remove = square(inner.right(), removeSymbol);
    g.down = square(g.remove.left() - spacing - 1, moveSymbol);
    g.up = square(g.down.left() - 4 - 1, moveSymbol);
    int right = g.up.left() - spacing;
    if (trailingWidth > 0) {
        g.trailing = QRect(right - trailingWidth, inner.top(), trailingWidth, inner.height());
        right = g.trailing.left() - spacing;
    }
    g.position = QRect(inner.left(), inner.top(), positionWidth, inner.height());
    // In a row too narrow for all parts the width stops at 0 instead of going negative.
    g.content = QRect(g.position.right() + 1 + spacing, inner.top(), std::max(0, right - g.position.right() - 1 - spacing),
        inner.height());
    return g;
}

QFont monospaced(int pixelSize, QFont::Weight weight)
{
    QFont f = Theme::font(pixelSize, weight);
    f.setFamily(QStringLiteral("monospace"));
    // The style hint lets Qt pick another fixed-width font where no family of that name exists.
    f.setStyleHint(QFont::Monospace);
    return f;
}

void paintPosition(QPainter* painter, const QRect& rect, const QString& text, const QPalette& palette)
{
    painter->setFont(monospaced(14, QFont::Medium));
    painter->setPen(Theme::color(Theme::Role::secondaryLabel, palette));
    painter->drawText(rect, Qt::AlignCenter, text);
}

void paintButtons(QPainter* painter, const Geometry& g, bool canMoveUp, bool canMoveDown, const QPalette& palette)
{
    const QColor on = Color::briselPrimary(palette);
    const QColor off = Theme::color(Theme::Role::separator, palette);
    SymbolIcon::paint(painter, g.up, QStringLiteral("chevron.up"), canMoveUp ? on : off);
    SymbolIcon::paint(painter, g.down, QStringLiteral("chevron.down"), canMoveDown ? on : off);
    SymbolIcon::paint(painter, g.remove, QStringLiteral("xmark.circle.fill"), Theme::color(Theme::Role::secondaryLabel, palette));
}

Action hit(const Geometry& g, const QPoint& pos, bool canMoveUp, bool canMoveDown)
{
    const QMargins slop(hitSlop, hitSlop, hitSlop, hitSlop);
    if (g.remove.marginsAdded(slop).contains(pos))
        return Action::remove;
    // Up and down sit 4 apart: each takes the half of the gap next to it.
    if (g.down.marginsAdded(QMargins(2, hitSlop, hitSlop, hitSlop)).contains(pos))
        return canMoveDown ? Action::moveDown : Action::none;
    if (g.up.marginsAdded(QMargins(hitSlop, hitSlop, 2, hitSlop)).contains(pos))
        return canMoveUp ? Action::moveUp : Action::none;
    return Action::none;
}

void paintDivider(QPainter* painter, const QRect& row, const QPalette& palette)
{
    painter->setPen(Theme::color(Theme::Role::separator, palette));
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
}
}
