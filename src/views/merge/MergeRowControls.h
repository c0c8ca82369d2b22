#pragma once

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

// What the rows of the two merge lists share: the position label at the left,
// the up and down buttons and the remove button at the right, and the divider
// between rows. The rows are painted by delegates, so the buttons are areas of
// the row that the delegate hit-tests.
namespace MergeRowControls {
enum class Action { none, moveUp, moveDown, remove };

struct Geometry {
    QRect position; // the "1." column
    QRect content; // between the position column and the trailing part
    QRect trailing; // a text column before the buttons (empty when none)
    QRect up;
    QRect down;
    QRect remove;
};

constexpr int margin = 12;
constexpr int spacing = 12;
constexpr int positionWidth = 24;
constexpr int moveSymbol = 12;
constexpr int removeSymbol = 16;
// Each button takes clicks a little beyond its symbol.
constexpr int hitSlop = 4;

Geometry layout(const QRect& row, int trailingWidth);
QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);
void paintPosition(QPainter* painter, const QRect& rect, const QString& text, const QPalette& palette);
void paintButtons(QPainter* painter, const Geometry& g, bool canMoveUp, bool canMoveDown, const QPalette& palette);
// A disabled move button takes no click.
Action hit(const Geometry& g, const QPoint& pos, bool canMoveUp, bool canMoveDown);
void paintDivider(QPainter* painter, const QRect& row, const QPalette& palette);
}
