/*
 * Widget that paints one symbol through SymbolIcon; setters store a value and schedule a repaint,
 * and the colour is worked out anew from the widget's palette at each paint.
 */
#include "views/shared/SymbolView.h"

#include <QPainter>

SymbolView::SymbolView(const QString& name, int pixelSize, QWidget* parent)
    : QWidget(parent)
    , name_(name)
    , pixelSize_(pixelSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setColorRole(Theme::Role::label);
}

void SymbolView::setName(const QString& name)
{
    name_ = name;
    update();
}

void SymbolView::setPixelSize(int pixelSize)
{
    pixelSize_ = pixelSize;
    // The size hint follows pixelSize_, and the fixed size policy makes layouts obey it, so they
    // must be told.
    updateGeometry();
    update();
}

void SymbolView::setWeight(SymbolWeight weight)
{
    weight_ = weight;
    update();
}

void SymbolView::setColorRole(Theme::Role role, qreal opacity)
{
    // Opacities multiply: the label role's 0.85 at 0.5 gives 0.425.
    setColorProvider([role, opacity](const QPalette& p) { return Theme::withOpacity(Theme::color(role, p), opacity); });
}

void SymbolView::setColorProvider(ColorProvider provider)
{
    provider_ = std::move(provider);
    update();
}

QColor SymbolView::color() const
{
    return provider_ ? provider_(palette()) : palette().color(QPalette::WindowText);
}

QSize SymbolView::sizeHint() const
{
    return QSize(pixelSize_, pixelSize_);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SymbolIcon::paint(&p, QRectF(rect()), name_, color(), weight_);
}
