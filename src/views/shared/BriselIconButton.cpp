/*
 * Paints a symbol on a rounded square and runs the given action on clicked(). Colours and opacity
 * are looked up at each paint, so a state or palette change needs only a repaint.
 */
#include "views/shared/BriselIconButton.h"

#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

BriselIconButton::BriselIconButton(const QString& icon, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setFixedSize(side, side);
    // Reached with Tab only: a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void BriselIconButton::setIconName(const QString& icon)
{
    icon_ = icon;
    // The size is fixed, so a new symbol needs a repaint but no new layout.
    update();
}

void BriselIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.fillPath(shape, Theme::color(Theme::Role::controlBackground, palette()));
    KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), cornerRadius);
    const QRectF symbol(QPointF(0, 0), QSizeF(symbolSize, symbolSize));
    // The centres are 16 and 8, so the symbol spans 8 to 24 on both axes.
    SymbolIcon::paint(&p, symbol.translated(QRectF(rect()).center() - symbol.center()), icon_,
        Theme::color(Theme::Role::secondaryLabel, palette()));
}
