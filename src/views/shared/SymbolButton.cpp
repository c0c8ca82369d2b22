#include "views/shared/SymbolButton.h"

#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString& name, int pixelSize, ColorProvider color, QWidget* parent)
    : QAbstractButton(parent)
    , name_(name)
    , pixelSize_(pixelSize)
    , color_(std::move(color))
{
    // In the Tab chain like every button; Return presses it as Space does.
    setFocusPolicy(Qt::TabFocus);
    ReturnKeyClick::install(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    SymbolIcon::paint(&p, QRectF(rect()), name_, color());
    if (drawsFocusRing_) {
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing);
        // Around the symbol, which fills the button: round as the symbols are.
        KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), width() / 2.0);
    }
}
