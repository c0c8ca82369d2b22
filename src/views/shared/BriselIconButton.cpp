#include "views/shared/BriselIconButton.h"

#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPainterPath>

BriselIconButton::BriselIconButton(const QString& icon, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void BriselIconButton::setIconName(const QString& icon)
{
    icon_ = icon;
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
    // A focus ring only once the keyboard moved focus, as Qt's styles do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
    const QRectF symbol(QPointF(0, 0), QSizeF(symbolSize, symbolSize));
    SymbolIcon::paint(&p, symbol.translated(QRectF(rect()).center() - symbol.center()), icon_,
        Theme::color(Theme::Role::secondaryLabel, palette()));
}
