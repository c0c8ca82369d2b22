#include "views/shared/SymbolButton.h"

#include "views/shared/Theme.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString& name, int pixelSize, ColorProvider color, QWidget* parent)
    : QAbstractButton(parent)
    , name_(name)
    , pixelSize_(pixelSize)
    , color_(std::move(color))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    SymbolIcon::paint(&p, QRectF(rect()), name_, color());
}
